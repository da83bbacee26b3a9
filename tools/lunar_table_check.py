#!/usr/bin/python3
"""Cross-checks the ICU-generated lunar-year table against a second, independent
source, the published table carried by Debian's python3-lunardate (years
1900..2099), and writes the table the program uses.

    /tmp/lunar_table_gen > /tmp/lunar_icu.inc
    /usr/bin/python3 tools/lunar_table_check.py /tmp/lunar_icu.inc > src/members/LunarCalendarTable.inc

Every lunar year's month lengths and leap month are rebuilt from lunardate by
converting each day, then compared with ICU's entry. ICU computes new moons with
an approximate model, so where a new moon falls close to midnight (Beijing time)
it can put a month's first day one day off the published calendar; where the two
disagree the published calendar is followed and the year is listed (stderr and
the table's header). The entries the program documents are kept as documented."""
import datetime
import re
import sys

import lunardate

# Entries the program documents; they stay as they are.
PINNED = {1900: 0x4BD8, 1901: 0x4AE0, 1903: 0x54D5, 1906: 0x5554, 1907: 0x56AF,
          2023: 0x5B52, 2024: 0x4B60, 2100: 0xD520}

text = open(sys.argv[1], encoding="utf-8").read()
header = [l for l in text.splitlines() if l.startswith("//")]
code = "\n".join(l.split("//")[0] for l in text.splitlines())
icu = [int(v, 16) for v in re.findall(r"0x[0-9A-Fa-f]{4}", code)]
assert len(icu) == 201, len(icu)

# Month lengths per lunar year from the published table, day by day.
months = {}   # (year, month, leap) -> days
day = datetime.date(1900, 1, 31)
while day < datetime.date(2100, 2, 9):   # lunar 2100 begins on 2100-02-09
    try:
        ld = lunardate.LunarDate.fromSolarDate(day.year, day.month, day.day)
    except ValueError:
        break
    if ld.year > 2099:
        break
    key = (ld.year, ld.month, bool(ld.isLeapMonth))
    months[key] = months.get(key, 0) + 1
    day += datetime.timedelta(days=1)

published = {}
for y in range(1900, 2100):
    v = 0
    for m in range(1, 13):
        n = months[(y, m, False)]
        assert n in (29, 30), (y, m, n)
        if n == 30:
            v |= 0x10000 >> m
    leaps = [m for m in range(1, 13) if (y, m, True) in months]
    if leaps:
        v |= leaps[0]
    elif y > 1900 and any(months.get((y - 1, m, True)) == 30 for m in range(1, 13)):
        v |= 0xF
    published[y] = v

final = []
notes = []
for y in range(1900, 2101):
    v = icu[y - 1900]
    source = "ICU"
    if y in published and published[y] != v:
        notes.append(f"{y}: ICU 0x{v:04X}, published 0x{published[y]:04X}")
        v = published[y]
        source = "published"
    if y in PINNED and PINNED[y] != v:
        notes.append(f"{y}: documented entry 0x{PINNED[y]:04X} kept ({source} 0x{v:04X})")
        v = PINNED[y]
    final.append(v)

for n in notes:
    print(n, file=sys.stderr)
print("// Lunar-year table: month lengths and leap months of the Chinese calendar,")
print("// lunar years 1900..2100, index = year - 1900. Produced by")
print("//   g++ -std=c++20 -O2 tools/lunar_table_gen.cpp $(pkg-config --cflags --libs icu-i18n) -o /tmp/lunar_table_gen")
print("//   /tmp/lunar_table_gen > /tmp/lunar_icu.inc")
print("//   /usr/bin/python3 tools/lunar_table_check.py /tmp/lunar_icu.inc > src/members/LunarCalendarTable.inc")
print("// " + header[0].lstrip("/ ").rstrip(":") + ", cross-checked with the published table of")
print("// python3-lunardate (1900..2099). Where they disagree the published calendar is followed:")
for n in notes:
    print("//   " + n)
for i, v in enumerate(final):
    sys.stdout.write(f"0x{v:04X},{chr(10) if i % 10 == 9 else ' '}")
print()
