"""Writes the property lists of this folder: files as other tools lay them out, made with
Python's plistlib and reshaped where a tool writes otherwise. Run it from anywhere; the
files are kept in the repository, so the tests need no Python to have them.

  *.plist   XML that plistlib reads; `plisttool resave` must give back what plistlib reads
  *.bplist  binary files that hold what XML cannot; they are refused, and left alone
  refused-*.plist  XML that breaks the line layout; refused, and left alone
"""
import datetime
import os
import plistlib
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def xml(value):
    return plistlib.dumps(value, fmt=plistlib.FMT_XML).decode()


def write(name, text):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(text.encode() if isinstance(text, str) else text)


SETTINGS = {
    'Top': 120,
    'Left': 80,
    'PortName': 'ttyUSB0',
    'GroupMessages': ['Group %d[Hello[World %d]]' % (i, i) for i in range(3)],
    'Window': {'Size': [640, 480], 'Shown': True},
}


def main():
    tabbed = xml(SETTINGS)

    # An editor or formatter re-indented the body with two spaces a level.
    lines = []
    for line in tabbed.splitlines():
        tabs = len(line) - len(line.lstrip('\t'))
        lines.append('  ' * tabs + line[tabs:])
    write('spaces.plist', '\n'.join(lines) + '\n')

    # One pair indented with spaces in a file indented with tabs.
    write('one-pair-spaces.plist',
          tabbed.replace('\t<key>PortName</key>\n\t<string>', '  <key>PortName</key>\n  <string>'))

    # Comments inside the dictionary and the array, on one line and over two.
    commented = tabbed.replace('\t<key>Left</key>', '\t<!-- where the window was -->\n\t<key>Left</key>')
    commented = commented.replace('\t\t<string>Group 1', '\t\t<!-- the second group,\n\t\t     kept for later -->\n'
                                  '\t\t<string>Group 1')
    write('comments.plist', commented)

    # Texts over several lines, one with tabs leading its continuation lines, one
    # ending in a line break.
    write('multiline.plist', xml({
        'Note': 'line1\nline2\nline3',
        'Script': 'if ready:\n\tgo()\n\t\tdeeper()',
        'Trailing': 'last line\n',
        'Blank lines': 'one\n\n\ntwo',
    }))

    # CDATA in a value and in a key.
    write('cdata.plist', xml({'Script': 'x', 'Plain': 'y'})
          .replace('<string>x</string>', '<string><![CDATA[if (a<b && c>d) {}]]></string>')
          .replace('<key>Plain</key>', '<key><![CDATA[<Plain & Simple>]]></key>'))

    # An empty top-level dictionary, as plistlib and libplist write it.
    write('empty.plist', xml({}))

    # Binary files the XML form cannot hold.
    archive = {
        '$archiver': 'NSKeyedArchiver',
        '$objects': ['$null', {'$class': plistlib.UID(2), 'NS.string': 'hello'},
                     {'$classname': 'NSString', '$classes': ['NSString', 'NSObject']}],
        '$top': {'root': plistlib.UID(1)},
        '$version': 100000,
    }
    write('keyed-archive.bplist', plistlib.dumps(archive, fmt=plistlib.FMT_BINARY))
    write('fractional-date.bplist', plistlib.dumps(
        {'Name': 'x', 'Log': [{'When': datetime.datetime(2019, 5, 2, 17, 41, 15, 418810)}]},
        fmt=plistlib.FMT_BINARY))
    write('date-before-2001.bplist', plistlib.dumps(
        {'When': datetime.datetime(1999, 12, 31, 23, 59, 59, 500000)}, fmt=plistlib.FMT_BINARY))
    write('top-level-array.bplist', plistlib.dumps(['a', 'b'], fmt=plistlib.FMT_BINARY))
    # A text of ASCII bytes holding a NUL, which libplist would cut short.
    write('nul-in-text.bplist', plistlib.dumps({'Names': ['ok', 'cut\0here']}, fmt=plistlib.FMT_BINARY))
    # A tenth of a microsecond past a whole second: below what libplist keeps of a date.
    tiny = bytearray(plistlib.dumps({'When': datetime.datetime(2019, 5, 2, 17, 41, 15)}, fmt=plistlib.FMT_BINARY))
    at = tiny.index(b'\x33')
    seconds = struct.unpack('>d', bytes(tiny[at + 1:at + 9]))[0]
    tiny[at + 1:at + 9] = struct.pack('>d', seconds + 1e-7)
    write('tiny-fraction-date.bplist', bytes(tiny))

    # XML that plistlib reads, but that breaks the line layout.
    head = tabbed[:tabbed.index('<dict>') + len('<dict>\n')]
    write('refused-dict-with-more-on-its-line.plist',
          head + '\t<key>Window</key>\n\t<dict><key>Shown</key><true/>\n\t</dict>\n</dict>\n</plist>\n')
    write('refused-closing-after-closing.plist',
          head + '\t<key>Top</key>\n\t<integer>120</integer></dict>\n</plist>\n')
    write('refused-attributes.plist',
          head + '\t<key>Top</key>\n\t<integer xml:space="preserve">120</integer>\n</dict>\n</plist>\n')


if __name__ == '__main__':
    main()
