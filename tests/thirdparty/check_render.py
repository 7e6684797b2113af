#!/usr/bin/env python3
"""Checks WAV files rendered by a host from the test note pattern.

Usage: check_render.py <rate> <first.wav> [<reloaded.wav>]

Every file must be a finite float render at the session rate, silent before
the first note and carry one clear hit at each note time. The kick was set to
a short decay, so it must have died away well before the snare. A second file,
from the saved and reopened session, must hold the same kick envelope. (The snare and
hat draw the shared noise on every sample even while silent, so their noise
depends on how long the host ran the plug-in before the export.)
"""
import math
import struct
import sys

HIT_TIMES = (0.10, 0.60, 1.10)   # seconds; notes 36, 38, 42
HIT_LEVEL = 0.01                 # a hit peaks well above this
ONSET_TOLERANCE = 0.005          # seconds
KICK_SECTION = (0.10, 0.58)      # the kick alone, before the snare
KICK_TAIL = (0.40, 0.58)         # with the short decay only a trace is left here
KICK_TAIL_RATIO = 0.02           # the default decay leaves about 0.14 of the peak


def read_wav(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        raise ValueError('%s is not a RIFF/WAVE file' % path)
    pos, fmt, payload = 12, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b'fmt ':
            tag, channels, rate, _, _, bits = struct.unpack('<HHIIHH', body[:16])
            if tag == 0xFFFE and len(body) >= 26:
                tag = struct.unpack('<H', body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif chunk == b'data':
            payload = body
        pos += 8 + size + (size & 1)
    if fmt is None or payload is None:
        raise ValueError('%s has no fmt or data chunk' % path)
    tag, channels, rate, bits = fmt
    if (tag, bits) != (3, 32):
        raise ValueError('%s is not 32-bit float (format %d, %d bits)' % (path, tag, bits))
    samples = struct.unpack('<%df' % (len(payload) // 4), payload)
    return rate, [samples[c::channels] for c in range(channels)]


def rms(block):
    return math.sqrt(sum(x * x for x in block) / len(block)) if block else 0.0


def check_file(path, rate):
    errors = []
    file_rate, channels = read_wav(path)
    frames = len(channels[0])
    print('%s: %d channels, %d Hz, %d frames' % (path, len(channels), file_rate, frames))
    if file_rate != rate:
        errors.append('rate %d, expected %d' % (file_rate, rate))
    if len(channels) != 2:
        errors.append('%d channels, expected 2' % len(channels))
    if frames < int(1.5 * rate):
        errors.append('only %d frames' % frames)
        return errors, channels
    bad = sum(1 for c in channels for x in c if not math.isfinite(x))
    if bad:
        errors.append('%d non-finite samples' % bad)
        return errors, channels
    mono = [max(abs(c[i]) for c in channels) for i in range(frames)]
    peak = max(mono)
    print('  peak %.4f' % peak)
    if peak > 4.0:
        errors.append('peak %.3f is far above full scale' % peak)
    quiet = max(mono[:int((HIT_TIMES[0] - ONSET_TOLERANCE) * rate)])
    if quiet > 1e-4:
        errors.append('not silent before the first note (peak %.6f)' % quiet)
    for t in HIT_TIMES:
        start = int((t - ONSET_TOLERANCE) * rate)
        window = mono[start:int((t + 0.05) * rate)]
        # The hit is the first sample that jumps above the decaying tail.
        before = max(mono[start - int(0.01 * rate):start])
        onset = next((i for i, x in enumerate(window) if x > max(HIT_LEVEL, 2.0 * before)), None)
        if onset is None:
            errors.append('no hit at %.2f s (window peak %.5f)' % (t, max(window)))
            continue
        at = (start + onset) / rate
        print('  hit at %.4f s, window peak %.4f' % (at, max(window)))
        if abs(at - t) > ONSET_TOLERANCE:
            errors.append('hit for %.2f s starts at %.4f s' % (t, at))
    kick_peak = max(mono[int(KICK_SECTION[0] * rate):int(KICK_SECTION[1] * rate)])
    kick_tail = max(mono[int(KICK_TAIL[0] * rate):int(KICK_TAIL[1] * rate)])
    print('  kick tail / peak %.5f' % (kick_tail / kick_peak if kick_peak > 0 else 0.0))
    if kick_tail > KICK_TAIL_RATIO * kick_peak:
        errors.append('the kick still rings at %.2f s (%.5f of its peak): the short decay was not applied'
                      % (KICK_TAIL[0], kick_tail / kick_peak))
    return errors, channels


def main():
    rate = int(sys.argv[1])
    failures = []
    renders = []
    for path in sys.argv[2:]:
        errors, channels = check_file(path, rate)
        failures += ['%s: %s' % (path, e) for e in errors]
        renders.append(channels)
    if len(renders) == 2 and not failures:
        # Compared as a loudness envelope: away from 48 kHz the engine's fixed
        # internal rate lets the hit land up to one internal sample apart,
        # depending on how long the host ran the plug-in before the export.
        a, b = renders
        worst = 0.0
        step = int(0.01 * rate)
        for start in range(int(KICK_SECTION[0] * rate), int(KICK_SECTION[1] * rate) - step, step):
            ea = max(rms(c[start:start + step]) for c in a)
            eb = max(rms(c[start:start + step]) for c in b)
            worst = max(worst, abs(ea - eb) / max(ea, eb, 1e-3))
        print('largest kick envelope difference after reload: %.4f' % worst)
        if worst > 0.02:
            failures.append('the kick of the reopened session sounds different (envelope differs by %.1f%%)'
                            % (100.0 * worst))
    for f in failures:
        print('FAIL: ' + f)
    if failures:
        return 1
    print('PASS')
    return 0


if __name__ == '__main__':
    sys.exit(main())
