#!/usr/bin/env python3
"""Runs avm1run over the corpus's avm1 cases and counts those whose trace output matches."""
import os, re, subprocess, sys

corpus = sys.argv[1]
runner = sys.argv[2]
only = sys.argv[3:] 
passed, failed = [], []
for name in sorted(os.listdir(corpus)):
    d = os.path.join(corpus, name)
    swf, expected = os.path.join(d, 'test.swf'), os.path.join(d, 'output.txt')
    if only and name not in only:
        continue
    if not (os.path.exists(swf) and os.path.exists(expected)):
        continue
    frames = 1
    toml = open(os.path.join(d, 'test.toml')).read() if os.path.exists(os.path.join(d, 'test.toml')) else ''
    m = re.search(r'num_frames\s*=\s*(\d+)', toml)
    if m:
        frames = int(m.group(1))
    try:
        out = subprocess.run([runner, swf, str(frames)], capture_output=True, timeout=20).stdout
    except subprocess.TimeoutExpired:
        out = b'TIMEOUT'
    want = open(expected, 'rb').read().replace(b'\r\n', b'\n')
    if out.strip() == want.strip():
        passed.append(name)
    else:
        failed.append(name)
print('passed %d of %d' % (len(passed), len(passed) + len(failed)))
if os.environ.get('VERBOSE'):
    print('FAILED: ' + ' '.join(failed))
    print('PASSED: ' + ' '.join(passed))
