#!/usr/bin/env python3
"""Writes a traffic recording for the RealTraffic test peer (rtpeer --replay) whose flights wear the
liveries installed in a simulator's Community folder, for the Windows build's checks under Wine:

  wine_traffic.py COMMUNITY LAT,LON FLIGHTS SECONDS OUT.txt

Each flight takes the airline and type of one installed livery (icao_airline and
icao_type_designator of its aircraft.cfg), so that the livery matching finds a livery for it and
the engine makes it an AI aircraft. The flights circle the position within 9 nm, low enough to be
taken near an airport, one traffic line per flight and second for SECONDS seconds, time-stamped from
now on (the recording is replayed at once). Lines are "<offset seconds>\\t<datagram>".
"""
import math
import os
import re
import sys
import time

GROUND_SPEED_KT = 180.0
NM_PER_DEGREE = 60.0
FIELDS = 29  # a RealTraffic traffic line's fields


def liveries(community):
    """Sorted (airline, type, registration) of the installed liveries with an airline and a type."""
    found = set()
    for folder, _, files in os.walk(community):
        if "aircraft.cfg" not in files:
            continue
        with open(os.path.join(folder, "aircraft.cfg"), encoding="utf-8", errors="replace") as f:
            text = f.read()
        kind = re.search(r'^\s*icao_type_designator\s*=\s*"?([A-Z0-9]{2,4})"?', text, re.M | re.I)
        if not kind:
            continue
        for section in re.split(r"^\s*\[fltsim\.\d+\]", text, flags=re.M | re.I)[1:]:
            airline = re.search(r'^\s*icao_airline\s*=\s*"?([A-Z]{3})"?', section, re.M | re.I)
            registration = re.search(r"^\s*atc_id\s*=\s*\"?([A-Z0-9-]+)", section, re.M | re.I)
            if airline:
                found.add((airline.group(1).upper(), kind.group(1).upper(),
                           registration.group(1) if registration else "null"))
    return sorted(found)


def line(i, flight, latitude, longitude, timestamp):
    airline, kind, registration = flight
    radius = 0.06 + 0.015 * (i % 5)  # degrees of latitude: 3.6 to 7.2 nm
    start = 2.0 * math.pi * i / 7.0
    angle = start + GROUND_SPEED_KT / (radius * NM_PER_DEGREE) * (timestamp / 3600.0)
    track = math.fmod(math.degrees(angle) + 90.0, 360.0)
    fields = [""] * FIELDS
    fields[0] = "X"
    fields[1] = str(4100000 + i)
    fields[2] = "%.5f" % (latitude + radius * math.cos(angle))
    fields[3] = "%.5f" % (longitude + radius * math.sin(angle) / math.cos(math.radians(latitude)))
    fields[4] = str(1500 + 200 * (i % 7))
    fields[5] = "0"
    fields[7] = "%.1f" % track
    fields[8] = "%.0f" % GROUND_SPEED_KT
    fields[9] = "%s%d" % (airline, 100 + i)
    fields[10] = kind
    fields[11] = registration
    fields[12] = "null"
    fields[13] = "null"
    fields[14] = "%.2f" % timestamp
    fields[15] = "X"
    fields[17] = "adsb_icao"
    fields[20] = "%.0f" % GROUND_SPEED_KT
    fields[23] = "0"  # roll: wings level
    fields[25] = "%.1f" % (track if track > 0 else 360.0)
    fields[28] = "A3"
    return ",".join(fields)


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    community, position, count, seconds, out = sys.argv[1:]
    latitude, longitude = (float(v) for v in position.split(","))
    flights = liveries(community)[:int(count)]
    if not flights:
        sys.exit("wine_traffic: no livery with an airline and a type in %s" % community)
    now = time.time()
    with open(out, "w") as f:
        for second in range(int(seconds)):
            for i, flight in enumerate(flights):
                f.write("%d\t%s\n" % (second, line(i, flight, latitude, longitude, now + second)))
    print(len(flights))


if __name__ == "__main__":
    main()
