#!/usr/bin/python3
"""Reference values for the law and fit tests, computed with SciPy and NumPy.

Run once by hand (Debian: python3-scipy, python3-numpy):
    /usr/bin/python3 make_reference.py
It writes laws.json and fits.json beside itself. Inputs are rounded to the
six-byte real format first, so that the program sees the same numbers.
"""
import json
import math
import os

import numpy as np
from scipy import stats


def r48(x):
    """Rounds to the six-byte real: 40-bit significand, ties away from zero."""
    x = float(x)
    if x == 0.0:
        return 0.0
    m, e = math.frexp(abs(x))
    q = math.floor(m * 2.0 ** 40 + 0.5)
    v = math.ldexp(q, e - 40)
    return -v if x < 0 else v


def laws():
    out = {"goden": [], "rosin": [], "norm": [], "lognorm": [], "phi": [], "medians": []}
    for l, a in [(1.0, 2.0), (3.26, 176.0), (0.65, 40.0), (2.5, 12.5)]:
        l, a = r48(l), r48(a)
        for frac in [0.05, 0.3, 0.62, 0.97, 1.0]:
            d = r48(a * frac)
            law = stats.powerlaw(l, scale=a)  # cdf (d/a)^l on 0..a
            out["goden"].append({"p1": l, "p2": a, "d": d,
                                 "integral": 0.8 * law.cdf(d), "differential": 0.8 * law.pdf(d)})
    for a, b in [(3.26, 176.0), (1.2, 35.0), (0.8, 3.5)]:
        a, b = r48(a), r48(b)
        for frac in [0.02, 0.4, 1.0, 1.7, 3.1]:
            d = r48(b * frac)
            law = stats.weibull_min(a, scale=b)
            out["rosin"].append({"p1": a, "p2": b, "d": d,
                                 "integral": law.cdf(d), "differential": law.pdf(d)})
    for s, m in [(1.0, 0.0), (7.5, 42.0), (0.3, 2.0)]:
        s, m = r48(s), r48(m)
        for k in [-3.7, -1.3, -0.2, 0.0, 0.45, 2.0, 4.4]:
            d = r48(m + k * s)
            law = stats.norm(loc=m, scale=s)
            out["norm"].append({"p1": s, "p2": m, "d": d,
                                "integral": law.cdf(d), "differential": law.pdf(d)})
    for lns, lnm in [(0.5, math.log(20.0)), (1.1, math.log(3.0)), (0.25, 0.0)]:
        lns, lnm = r48(lns), r48(lnm)
        for k in [-2.9, -1.0, -0.35, 0.0, 0.8, 2.2]:
            d = r48(math.exp(lnm + k * lns))
            law = stats.lognorm(lns, scale=math.exp(lnm))
            out["lognorm"].append({"p1": lns, "p2": lnm, "d": d,
                                   "integral": law.cdf(d), "differential": law.pdf(d)})
    for z in np.linspace(-6.0, 6.0, 97):
        z = r48(z)
        out["phi"].append({"z": z, "value": stats.norm.cdf(z)})
    for p1, p2 in [(3.26, 176.0), (1.0, 2.0), (0.7, 55.5), (5.0, 0.8)]:
        p1, p2 = r48(p1), r48(p2)
        # Gaudin-Andreev reaches 0.5 where (d/a)^l = 0.625.
        out["medians"].append({"p1": p1, "p2": p2,
                               "goden": stats.powerlaw(p1, scale=p2).ppf(0.625),
                               "rosin": stats.weibull_min(p1, scale=p2).median()})
    return out


def probits(y):
    """The running-integral search for the probit points, each store rounded to six bytes."""
    n = len(y)
    h0 = r48(2.0 / n)
    F = r48(0.00001)
    z = r48(-4.99)
    g = r48(1.0 / math.sqrt(6.2832))
    points = []
    for yi in y:
        h = h0
        turned = False
        for _ in range(50):
            if abs(F - yi) < 0.001:
                break
            if F > yi:
                h = r48(-abs(h) / 2.0)
                turned = True
            elif turned:
                h = r48(abs(h) / 2.0)
            z = r48(z + h)
            F = r48(F + g * h * math.exp(-((z - h / 2.0) ** 2) / 2.0))
        points.append(z)
    return points


def cumulative(counts):
    c = np.cumsum(counts, dtype=float)
    y = [r48(v) for v in c / c[-1]]
    y[-1] = r48(0.9999)
    return y


def fits():
    out = []

    def case(name, d, y, n=None):
        d = [r48(v) for v in d]
        y = [r48(v) for v in y]
        n = n or [1] * len(d)
        x = np.log(d)
        entry = {"name": name, "d": d, "y": y, "n": n}
        # Gaudin-Andreev: ln y = l ln d + c, a = (0.8 / e^c)^(1/l).
        if all(0 < v for v in y):
            l, c = np.polyfit(x, np.log(y), 1)
            a = (0.8 / math.exp(c)) ** (1.0 / l)
            q = sum((yi - 0.8 * (di / a) ** l) ** 2 for di, yi in zip(d, y))
            entry["goden"] = {"p1": l, "p2": a, "q": q}
        # Rosin-Rammler: ln(-ln(1 - y)) = a ln d - a ln b.
        if all(0 < v < 1 for v in y):
            a, c = np.polyfit(x, np.log(-np.log1p(-np.array(y))), 1)
            b = math.exp(c / -a)
            law = stats.weibull_min(a, scale=b)
            q = sum((yi - law.cdf(di)) ** 2 for di, yi in zip(d, y))
            entry["rosin"] = {"p1": a, "p2": b, "q": q}
        # Normal by moments: the plain mean; the deviation weighted by the counts.
        m = float(np.mean(d))
        k = len(d)
        s = math.sqrt(sum((di - m) ** 2 * ni for di, ni in zip(d, n)) * (k / (k - 1)) / sum(n))
        law = stats.norm(loc=m, scale=s)
        entry["norm"] = {"p1": s, "p2": m, "q": sum((yi - law.cdf(di)) ** 2 for di, yi in zip(d, y))}
        # Log-normal: probit points, then ln S as the reciprocal slope of z on ln d.
        z = probits(y)
        slope, icpt = np.polyfit(x, z, 1)
        lns = 1.0 / slope
        lnm = (float(np.sum(x)) - lns * float(np.sum(z))) / k
        law = stats.lognorm(lns, scale=math.exp(lnm))
        entry["lognorm"] = {"p1": lns, "p2": lnm, "z": z, "ppf": [stats.norm.ppf(v) for v in y],
                            "q": sum((yi - law.cdf(di)) ** 2 for di, yi in zip(d, y))}
        out.append(entry)

    d = [20, 35, 50, 65, 80, 95, 110]
    case("goden_exact", d, [0.8 * (v / 120.0) ** 1.7 for v in d])
    d = [15, 30, 45, 60, 75, 90, 110]
    case("rosin_exact", d, [stats.weibull_min(2.3, scale=60.0).cdf(v) for v in d])
    # A grouped sample of counts, fractions by number with the last one 0.9999.
    d = [10, 20, 30, 40, 50, 60, 70, 80]
    counts = [2, 9, 21, 30, 18, 11, 6, 3]
    case("grouped", d, cumulative(counts), counts)
    d = [1.5, 2.5, 4.0, 6.5, 10.0, 16.0, 25.0]
    counts = [4, 15, 33, 41, 25, 9, 2]
    case("lognormal_like", d, cumulative(counts), counts)
    # The two-entry worked example of the log-normal fit.
    case("two_entries", [10, 20], [0.5, 0.9999], [1, 1])
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, data in [("laws.json", laws()), ("fits.json", fits())]:
        with open(os.path.join(here, name), "w") as f:
            json.dump(data, f, indent=1, default=float)
            f.write("\n")


if __name__ == "__main__":
    main()
