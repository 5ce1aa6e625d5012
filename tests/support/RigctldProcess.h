#pragma once

#include <string>
#include <sys/types.h>

namespace testsupport {

// A real rigctld serving Hamlib's dummy radio on a free port of 127.0.0.1, for
// the tests of rig control through Hamlib. Killed when the object goes, also
// when a test fails.
class RigctldProcess {
public:
    // Whether rigctld and rigctl are installed.
    static bool Installed();

    RigctldProcess();
    ~RigctldProcess();
    RigctldProcess(const RigctldProcess&) = delete;
    RigctldProcess& operator=(const RigctldProcess&) = delete;

    // Starts rigctld and waits until it answers (a bounded wait); on the same port
    // as before when it ran already. False when it did not come up.
    bool Start();
    // Ends it at once (SIGKILL), as a crash or a pulled cable would.
    void Kill();

    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    // What an independent client, rigctl, reads and sets; -1 / false when it fails.
    long long ReadFrequency() const;
    bool SetFrequency(long long hz) const;

private:
    bool Answers() const;

    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace testsupport
