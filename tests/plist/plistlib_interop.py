"""The other side of the interoperability tests: Python's plistlib.

  plistlib_interop.py dump FILE           print FILE's contents as tagged JSON
  plistlib_interop.py write FILE xml|bin  write the fixture below to FILE
  plistlib_interop.py compare FILE [KEY=TEXT...]
                                          exit 0 when FILE holds exactly the fixture,
                                          with the given string entries replaced
  plistlib_interop.py write-texts FILE    write the texts below to FILE, binary
  plistlib_interop.py compare-texts FILE  exit 0 when FILE holds exactly those texts
"""
import base64
import datetime
import json
import plistlib
import sys

FIXTURE = {
    'Top': 120,
    'Left': -8,
    'Big': 2 ** 40,
    'PortName': 'tty & <USB0>',
    'Entity text': 'literally &lt; and &amp;',
    'Unicode': 'Grüße ✓ 日本',
    'Empty': '',
    'Third': 1 / 3,
    'Negative': -2.5,
    'Yes': True,
    'No': False,
    'When': datetime.datetime(2016, 3, 7, 9, 5, 0),
    'Blob': bytes(range(256)),
    'GroupMessages': ['Group %d[Name[Text %d]]' % (i, i) for i in range(10)],
    'Nested': {'Inner': {'deep': [1, [2, 3], {}], 'e': []}, 'Empty dict': {}},
    'Key <with> & specials': 'v',
}

# Texts that only a binary file holds exactly: in XML they would be escaped, or their
# line breaks changed by the parser.
TEXTS = {
    'Note': 'd &lt; e & f <g>',
    'Lines': 'one\ntwo\r\nthree\r',
    'Entities &amp; <tags>': '&#38; &quot; \'quoted\'',
    'Padded': '\t lead and trail \t',
    'Astral': '\U0001F600 \u00e9',
}


def tagged(value):
    """A JSON form that keeps the property-list types apart."""
    if isinstance(value, bool):
        return {'bool': value}
    if isinstance(value, int):
        return {'int': value}
    if isinstance(value, float):
        return {'real': value}
    if isinstance(value, str):
        return {'str': value}
    if isinstance(value, bytes):
        return {'data': base64.b64encode(value).decode()}
    if isinstance(value, datetime.datetime):
        return {'date': value.isoformat()}
    if isinstance(value, list):
        return [tagged(v) for v in value]
    if isinstance(value, dict):
        return {k: tagged(v) for k, v in value.items()}
    raise TypeError(type(value))


def main():
    command, path = sys.argv[1], sys.argv[2]
    if command == 'dump':
        with open(path, 'rb') as f:
            print(json.dumps(tagged(plistlib.load(f)), sort_keys=True, ensure_ascii=False))
    elif command == 'write':
        fmt = plistlib.FMT_BINARY if sys.argv[3] == 'bin' else plistlib.FMT_XML
        with open(path, 'wb') as f:
            plistlib.dump(FIXTURE, f, fmt=fmt)
    elif command == 'write-texts':
        with open(path, 'wb') as f:
            plistlib.dump(TEXTS, f, fmt=plistlib.FMT_BINARY)
    elif command == 'compare-texts':
        with open(path, 'rb') as f:
            loaded = plistlib.load(f)
        if loaded != TEXTS:
            print(json.dumps(loaded, sort_keys=True))
            return 1
        print('same')
    elif command == 'compare':
        with open(path, 'rb') as f:
            loaded = plistlib.load(f)
        expected = dict(FIXTURE)
        for change in sys.argv[3:]:
            key, text = change.split('=', 1)
            expected[key] = text
        if tagged(loaded) != tagged(expected):
            print(json.dumps(tagged(loaded), sort_keys=True, ensure_ascii=False))
            return 1
        print('same')
    return 0


if __name__ == '__main__':
    sys.exit(main())
