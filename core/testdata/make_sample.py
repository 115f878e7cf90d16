#!/usr/bin/env python3
"""Makes the 21-direction test spectrum and, independently of the C++ writer,
the joken.dat the conditions window must write for it with its defaults.

The spectrum is a smooth 120 kV-like shape hardened by an aluminium path that
grows towards the edge of the fan (a bow-tie filter); it only has to look and
behave like a real one. Rerun to regenerate both files:
    python3 make_sample.py
"""
import math
from decimal import Decimal, ROUND_HALF_UP

N = 20


def spectrum():
    distance = [float(i) for i in range(N + 1)]
    angle = [round(math.degrees(math.atan(d / 60.0)), 4) for d in distance]
    al = [round(3.0 + 42.0 * (1.0 - math.sqrt(1.0 - (i / 21.0) ** 2)), 4) for i in range(N + 1)]
    rows = []
    for j in range(1, 301):
        e = 0.5 * j
        values = []
        for i in range(N + 1):
            if e < 10.0 or e >= 120.0:
                values.append(0.0)
                continue
            mu = 0.25 + 70.0 * (20.0 / e) ** 3  # 1/cm of aluminium, roughly
            f = e * (120.0 - e) / 3600.0 * math.exp(-mu * al[i] / 10.0)
            values.append(float("%.5g" % f))
        rows.append((e, values))
    return distance, angle, al, rows


def write_csv(path, distance, angle, al, rows):
    lines = ['Halvit spectrum, 120 kV, W target, 3.0 mmAl + bow-tie, 21 directions']
    lines.append(str(N))
    lines.append('"Distance (cm)",' + ",".join("%g" % d for d in distance))
    lines.append('"Angle (deg)",' + ",".join("%g" % a for a in angle))
    lines.append('"Al (mm)",' + ",".join("%g" % t for t in al))
    for e, values in rows:
        lines.append("%g," % e + ",".join("%g" % v for v in values))
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


def fixed(x, int_digits, decimals):
    d = Decimal(repr(x)).quantize(Decimal(1).scaleb(-decimals), rounding=ROUND_HALF_UP)
    sign = "-" if d < 0 else ""
    text = format(abs(d), "f")
    whole, _, frac = text.partition(".")
    return sign + whole.zfill(int_digits) + ("." + frac if decimals else "")


def scientific(x, decimals):
    if x == 0:
        return "0." + "0" * decimals + "E+00"
    d = Decimal(repr(x))
    exponent = d.adjusted()
    mantissa = (d.scaleb(-exponent)).quantize(Decimal(1).scaleb(-decimals), rounding=ROUND_HALF_UP)
    if abs(mantissa) >= 10:
        exponent += 1
        mantissa = (d.scaleb(-exponent)).quantize(Decimal(1).scaleb(-decimals), rounding=ROUND_HALF_UP)
    return "%s%sE%s%02d" % ("-" if d < 0 else "", format(abs(mantissa), "f"), "-" if exponent < 0 else "+",
                            abs(exponent))


def write_joken(path, name, distance, al, rows):
    records = [" 1 ", "0.250", name, name[:-4] + ".dos3", "060.0", "040.0", "005.0", "1.000E+08", "%03d" % N]
    for i in range(N + 1):
        records.append(fixed(distance[i], 3, 1) + "  " + fixed(0.1 * al[i], 2, 4))
    for j, (_, values) in enumerate(rows, start=1):
        records.append(fixed(0.5 * j, 4, 1) + "  " + scientific(values[0], 3))
    with open(path, "w", newline="") as f:
        f.write("".join(r + "\r\n" for r in records))


if __name__ == "__main__":
    distance, angle, al, rows = spectrum()
    write_csv("sample21.csv", distance, angle, al, rows)
    write_joken("joken_sample21.dat", "sample21.csv", distance, al, rows)
