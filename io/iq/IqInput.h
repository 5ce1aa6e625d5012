#pragma once

#include "InputFailure.h"
#include "IqSamples.h"

#include <string>

// The failure codes of the IQ inputs, after the other block sources' 120 to 128.
enum IqInputError {
    kIqCannotRead = 130,     // the recording cannot be opened or read (the system's reason follows)
    kIqBadMetadata = 131,    // a SigMF meta file that cannot be used (what is wrong follows)
    kIqUnknownFormat = 132,  // samples in a layout this receiver does not read
    kIqBadSettings = 133,    // a rate, frequency or format missing or out of range
    kIqCannotConnect = 134,  // no connection to the rtl_tcp server
    kIqNotRtlTcp = 135,      // the server did not greet as rtl_tcp does
    kIqConnectionLost = 136, // the server closed the connection or it failed
    kIqNoDevice = 137,       // no SoapySDR device matches the arguments
    kIqDeviceFailed = 138,   // the device refused a setting or stopped delivering
};

// A stream of an SDR's complex samples: a recording, an rtl_tcp server, a SoapySDR
// device. The worker calls every operation; a live input never keeps it waiting for
// more than a tenth of a second.
class IqInput : public CInputFailure {
public:
    // Read's result while a live input has nothing yet.
    static constexpr int kWaiting = -2;

    virtual ~IqInput() = default;

    // 0, or one of the codes above with Reason() saying why.
    virtual int Open() = 0;
    // At most count samples: how many were written; 0 at the end of a recording;
    // kWaiting; -1 on failure (LastError(), Reason()).
    virtual int Read(IqSample* out, int count) = 0;
    virtual void Close() = 0;

    // Known once open.
    virtual double SampleRateHz() const = 0;
    // The radio frequency at baseband 0; 0 when unknown.
    virtual double CentreHz() const = 0;
    virtual bool IsLive() const = 0;
    // What the input is, for messages: the file's path, "rtl_tcp 127.0.0.1:1234" ...
    virtual std::string Name() const = 0;
    // Recordings: their samples from the start on.
    virtual long long LengthSamples() const { return 0; }
};
