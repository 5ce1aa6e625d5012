#!/usr/bin/python3
"""Turns a receiver's audio (a wave file of the tone in USB) into an SDR's IQ samples,
as an independent writer of IQ recordings for the tests: the analytic signal of the
audio, resampled to the SDR's rate, put at a frequency of the SDR's band, with complex
white noise over the whole band and the SDR's DC offset, written raw or as a SigMF
recording. numpy only."""
import argparse
import json
import math
import sys
import wave
from fractions import Fraction

import numpy as np

TAPS_PER_PHASE = 16
CHUNK = 1 << 20
BIT_RATE = 400.0

# name: (numpy type of one component, scale of full scale 1, offset)
FORMATS = {
    "cu8": (np.uint8, 127.5, 127.5),
    "ci8": (np.int8, 127.0, 0.0),
    "ci16_le": (np.dtype("<i2"), 32767.0, 0.0),
    "cf32_le": (np.dtype("<f4"), 1.0, 0.0),
}
RAW_NAMES = {"cs8": "ci8", "cs16": "ci16_le", "cf32": "cf32_le"}


def read_wave(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 1:
            sys.exit("iq_from_audio: %s is not 16-bit mono" % path)
        rate = w.getframerate()
        samples = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768.0
    return samples, rate


def analytic(x):
    spectrum = np.fft.fft(x)
    n = len(x)
    keep = np.zeros(n)
    keep[0] = 1.0
    keep[1:(n + 1) // 2] = 2.0
    if n % 2 == 0:
        keep[n // 2] = 1.0
    return np.fft.ifft(spectrum * keep)


def resample(z, up, down):
    """Rational resampling by up/down through a Kaiser-windowed sinc polyphase filter."""
    length = TAPS_PER_PHASE * up
    t = (np.arange(length) - (length - 1) / 2.0) / up
    # the band lies within a quarter of the input rate either side of 0, its first
    # image from three quarters on: the cut goes at one half
    h = np.sinc(t) * np.kaiser(length, 7.0)
    padded = np.concatenate([np.zeros(TAPS_PER_PHASE, dtype=complex), z])
    count = (len(z) * up) // down
    out = np.empty(count, dtype=np.complex128)
    for start in range(0, count, CHUNK):
        m = np.arange(start, min(count, start + CHUNK))
        position = m * down
        phase = position % up
        base = position // up + TAPS_PER_PHASE
        acc = np.zeros(len(m), dtype=np.complex128)
        for k in range(TAPS_PER_PHASE):
            acc += h[phase + k * up] * padded[base - k]
        out[start:start + len(m)] = acc
    return out


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("audio")
    p.add_argument("out")
    p.add_argument("--rate", type=float, required=True)
    p.add_argument("--format", required=True, choices=sorted(list(FORMATS) + list(RAW_NAMES)))
    p.add_argument("--carrier", type=float, default=0.0, help="where the tone goes, Hz from the centre")
    p.add_argument("--tone", type=float, default=1600.0, help="the tone's frequency in the audio")
    p.add_argument("--amplitude", type=float, default=0.25, help="the carrier's amplitude, full scale 1")
    p.add_argument("--ebn0", type=float, help="complex white noise at this Eb/N0 (dB)")
    p.add_argument("--dc", type=float, nargs=2, default=[0.0, 0.0], metavar=("I", "Q"))
    p.add_argument("--sigmf", type=float, metavar="CENTRE_HZ", help="write OUT.sigmf-data and OUT.sigmf-meta")
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args()

    x, audio_rate = read_wave(a.audio)
    # the audio band 0..rate/2 centred on 0, so that its images lie clear of it
    n = np.arange(len(x))
    z = analytic(x) * np.exp(-2j * np.pi * (audio_rate / 4.0) * n / audio_rate)
    ratio = Fraction(a.rate / audio_rate).limit_denominator(1000)
    z = resample(z, ratio.numerator, ratio.denominator)
    rate = audio_rate * ratio.numerator / ratio.denominator

    envelope = np.median(np.abs(z[: len(z) // 2]))
    z *= a.amplitude / envelope
    shift = a.carrier - (a.tone - audio_rate / 4.0)
    z *= np.exp(2j * np.pi * shift * np.arange(len(z)) / rate)
    if a.ebn0 is not None:
        ebn0 = 10.0 ** (a.ebn0 / 10.0)
        sigma = a.amplitude * math.sqrt(rate / (4.0 * BIT_RATE * ebn0))
        rng = np.random.default_rng(a.seed)
        z += sigma * (rng.standard_normal(len(z)) + 1j * rng.standard_normal(len(z)))
    z += complex(a.dc[0], a.dc[1])

    name = RAW_NAMES.get(a.format, a.format)
    kind, scale, offset = FORMATS[name]
    interleaved = np.empty(2 * len(z))
    interleaved[0::2] = z.real
    interleaved[1::2] = z.imag
    values = interleaved * scale + offset
    if np.dtype(kind).kind in "iu":
        info = np.iinfo(kind)
        values = np.clip(np.round(values), info.min, info.max)
    data = values.astype(kind).tobytes()

    if a.sigmf is None:
        with open(a.out, "wb") as f:
            f.write(data)
        return
    with open(a.out + ".sigmf-data", "wb") as f:
        f.write(data)
    meta = {
        "global": {"core:datatype": name, "core:sample_rate": rate, "core:version": "1.0.0",
                   "core:description": "a synthesized pass"},
        "captures": [{"core:sample_start": 0, "core:frequency": a.sigmf}],
        "annotations": [],
    }
    with open(a.out + ".sigmf-meta", "w") as f:
        json.dump(meta, f, indent=2)


if __name__ == "__main__":
    main()
