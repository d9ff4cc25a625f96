#!/usr/bin/env python3
"""The GPX and KML copies of a full download hold exactly what the receiver stores.

Downloads a full simulated receiver twice, as OziExplorer files with every copy and as raw
32-byte images, parses the copies with an XML parser and compares them with the raw records:
every waypoint and track point, its position, its altitude in metres (signed feet x 0.3048, to
1 cm) and its date-time to the second with no fraction. A point stored at -10 ft must read -10
in the .WPT/.PLT, -2.5 in the NMEA altitude and -3.048 in the GPX.

usage: exact_copies_check.py ROAMSYNC_SIM ROAMSYNC
"""
import datetime
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

GPX = "{http://www.topografix.com/GPX/1/0}"
KML = "{http://www.opengis.net/kml/2.2}"
FEET = 0.3048

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def records(path):
    """The in-use 32-byte records of a raw image."""
    data = open(path, "rb").read()
    assert len(data) % 32 == 0, path
    out = []
    for at in range(0, len(data), 32):
        r = data[at:at + 32]
        if r[31] != 0x7E:
            continue
        lat, lon, feet = struct.unpack_from("<iih", r, 12)
        year, month, day, hour, minute, second = r[22:28]
        out.append({
            "name": r[4:11].split(b"\0")[0].decode("cp1252"),
            "lat": lat * 1e-7, "lon": lon * 1e-7, "feet": feet,
            "time": datetime.datetime(2000 + year, month, day, hour, minute, second),
        })
    return out


def when(record):
    return record["time"].strftime("%Y-%m-%dT%H:%M:%SZ")


def compare_gpx_points(elements, expected, what, with_names):
    check(len(elements) == len(expected), f"{what}: {len(elements)} points in the GPX, {len(expected)} records")
    for i, (e, r) in enumerate(zip(elements, expected)):
        label = f"{what} point {i}"
        check(abs(float(e.get("lat")) - r["lat"]) <= 0.6e-7, f"{label}: latitude {e.get('lat')} != {r['lat']:.7f}")
        check(abs(float(e.get("lon")) - r["lon"]) <= 0.6e-7, f"{label}: longitude {e.get('lon')} != {r['lon']:.7f}")
        ele = e.findtext(GPX + "ele")
        check(ele is not None and abs(float(ele) - r["feet"] * FEET) <= 0.01,
              f"{label}: ele {ele} != {r['feet']} ft = {r['feet'] * FEET:.3f} m")
        check(e.findtext(GPX + "time") == when(r), f"{label}: time {e.findtext(GPX + 'time')} != {when(r)}")
        if with_names:
            check(e.findtext(GPX + "name") == r["name"], f"{label}: name {e.findtext(GPX + 'name')!r} != {r['name']!r}")


def kml_tuples(text):
    return [t.split(",") for t in text.split()]


def compare_kml_tuple(t, r, label):
    check(abs(float(t[0]) - r["lon"]) <= 0.6e-6 and abs(float(t[1]) - r["lat"]) <= 0.6e-6,
          f"{label}: position {t[0]},{t[1]} != {r['lon']:.6f},{r['lat']:.6f}")
    # gpsbabel leaves an altitude of exactly 0 m out of the tuple, which KML reads as 0.
    altitude = float(t[2]) if len(t) == 3 else 0.0
    check(len(t) in (2, 3) and abs(altitude - r["feet"] * FEET) <= 0.01,
          f"{label}: altitude {t[2:]} != {r['feet'] * FEET:.3f} m")


def main(sim, cli):
    work = tempfile.mkdtemp(prefix="roamsync-copies-")
    ports, out = os.path.join(work, "ports"), os.path.join(work, "out")
    os.mkdir(ports)
    simulator = subprocess.Popen([sim, "--ports-dir", ports, "--com", "9", "--seed", "1", "--full"],
                                 stdout=subprocess.PIPE, text=True)
    try:
        if not simulator.stdout.readline().startswith("ready "):
            sys.exit("the simulator did not start")
        env = dict(os.environ, ROAMSYNC_PORTS=ports)
        for extra in ([], ["--format", "raw", "--sequence", "2"]):
            run = subprocess.run([cli, "--port", "COM9", "read", "--out", out, "--yes"] + extra,
                                 env=env, capture_output=True, text=True, timeout=600)
            if run.returncode != 0:
                sys.exit(f"roamsync read {extra} ended with {run.returncode}:\n{run.stdout}{run.stderr}")
    finally:
        simulator.terminate()
        simulator.wait()
    (dated,) = os.listdir(out)
    folder = os.path.join(out, dated)

    def path(name):
        return os.path.join(folder, "N00012345_" + name)

    waypoints, track = records(path("002.BWP")), records(path("002.BTK"))
    check(len(waypoints) == 1000 and len(track) == 8192, f"{len(waypoints)} waypoints, {len(track)} points")

    gpx = ET.parse(path("001_WPT.gpx")).getroot()
    compare_gpx_points(gpx.findall(GPX + "wpt"), waypoints, "GPX waypoint", True)
    gpx = ET.parse(path("001_PLT.gpx")).getroot()
    compare_gpx_points(gpx.findall(f"{GPX}trk/{GPX}trkseg/{GPX}trkpt"), track, "GPX track", False)

    placemarks = [p for p in ET.parse(path("001_WPT.kml")).getroot().iter(KML + "Placemark")]
    check(len(placemarks) == len(waypoints), f"{len(placemarks)} KML waypoints, {len(waypoints)} records")
    for i, (p, r) in enumerate(zip(placemarks, waypoints)):
        check(p.findtext(f"{KML}TimeStamp/{KML}when") == when(r), f"KML waypoint {i}: time != {when(r)}")
        check(p.findtext(KML + "name") == r["name"], f"KML waypoint {i}: name != {r['name']!r}")
        compare_kml_tuple(p.findtext(f"{KML}Point/{KML}coordinates").split(","), r, f"KML waypoint {i}")

    kml = ET.parse(path("001_PLT.kml")).getroot()
    lines = list(kml.iter(KML + "LineString"))
    tuples = [t for line in lines for t in kml_tuples(line.findtext(KML + "coordinates"))]
    check(len(tuples) == len(track), f"{len(tuples)} KML track points, {len(track)} records")
    for i, (t, r) in enumerate(zip(tuples, track)):
        compare_kml_tuple(t, r, f"KML track point {i}")
    span = kml.find(f".//{{http://www.google.com/kml/ext/2.2}}TimeSpan")
    check(span is not None and span.findtext(KML + "begin") == when(track[0]) and
          span.findtext(KML + "end") == when(track[-1]),
          f"KML track time span {None if span is None else [span.findtext(KML + 'begin'), span.findtext(KML + 'end')]}"
          f" != {when(track[0])} .. {when(track[-1])}")

    # The points below sea level, in every text that shows them.
    below = [i for i, r in enumerate(waypoints) if r["feet"] == -10]
    check(below, "the seeded receiver holds a -10 ft waypoint")
    wpt = [line.split(",") for line in open(path("001.WPT"), encoding="cp1252", newline="").read().split("\r\n")[4:] if line]
    gpx_wpt = ET.parse(path("001_WPT.gpx")).getroot().findall(GPX + "wpt")
    for i in below:
        check(wpt[i][14] == "-10", f".WPT line of waypoint {i}: altitude {wpt[i][14]}")
        check(gpx_wpt[i].findtext(GPX + "ele") == "-3.048", f"GPX waypoint {i}: ele {gpx_wpt[i].findtext(GPX + 'ele')}")
    low = [i for i, r in enumerate(track) if r["feet"] == -10]
    check(low, "the seeded receiver holds a -10 ft track point")
    plt = [line.split(",") for line in open(path("001.PLT"), newline="").read().split("\r\n")[6:] if line]
    gga = [line.split(",") for line in open(path("001_PLT.NMEA"), newline="").read().split("\r\n") if line.startswith("$GPGGA")]
    trkpt = ET.parse(path("001_PLT.gpx")).getroot().findall(f"{GPX}trk/{GPX}trkseg/{GPX}trkpt")
    check(len(plt) == len(gga) == len(track), f"{len(plt)} PLT points, {len(gga)} GGA sentences")
    for i in low:
        check(plt[i][3].strip() == "-10", f"PLT point {i}: altitude {plt[i][3]!r}")
        check(gga[i][9] == "-2.5", f"GGA of point {i}: altitude {gga[i][9]}")
        check(trkpt[i].findtext(GPX + "ele") == "-3.048", f"GPX track point {i}: ele {trkpt[i].findtext(GPX + 'ele')}")

    subprocess.run(["rm", "-rf", work], check=False)
    for f in failures[:40]:
        print(f)
    if failures:
        sys.exit(f"{len(failures)} differences")
    print(f"{len(waypoints)} waypoints and {len(track)} track points agree in every copy")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
