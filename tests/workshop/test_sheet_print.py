"""The build sheet as a browser prints it: headless Chromium's print of the
SVG to PDF is one A4 page, and each scale bar (1 cm of the suspension at
the drawing's scale, drawn as a filled rectangle of a colour of its own)
measures in the PDF what the SVG says, within 0.5 %.  The PDF is read by
hand: its MediaBox, and its content streams (Flate) walked with the
graphics state's matrix, each filled path's corners taken to the page.
And in the browser, every element of the sheet lies on the page."""

import os
import re
import subprocess
import tempfile
import zlib

import pytest

from chromium import CHROMIUM, By, chromium, needs_chromium

pytestmark = needs_chromium

SHEET = os.environ.get("QUELVINT_SHEET", "")
MM_PER_PT = 25.4 / 72.0
A4 = (210.0, 297.0)
CASES = ["walkthrough", "flexure", "large"]


def sheet_svg(case):
    return subprocess.run([SHEET, case], check=True, capture_output=True, text=True).stdout


def printed(svg, folder):
    """The PDF Chromium prints of the SVG, as bytes."""
    source = os.path.join(folder, "sheet.svg")
    target = os.path.join(folder, "sheet.pdf")
    with open(source, "w") as out:
        out.write(svg)
    args = [CHROMIUM, "--headless", "--disable-gpu", "--no-first-run", "--no-pdf-header-footer",
            f"--user-data-dir={os.path.join(folder, 'profile')}", f"--print-to-pdf={target}", "file://" + source]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")  # Chromium refuses to run as root inside its sandbox
    subprocess.run(args, check=True, capture_output=True, timeout=120)
    with open(target, "rb") as f:
        return f.read()


def multiply(a, b):
    """The product a·b of two PDF matrices [a b c d e f] (a applied first)."""
    return [a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3],
            a[2] * b[0] + a[3] * b[2], a[2] * b[1] + a[3] * b[3],
            a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]]


def apply(m, x, y):
    return m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]


TOKEN = re.compile(rb"/[^\s/\[\]<>()]+|<<|>>|<[0-9A-Fa-f\s]*>|\((?:\\.|[^\\)])*\)|\[|\]|[^\s/\[\]<>()]+")


def filled_boxes(content):
    """Each filled path of a content stream: (its fill colour, the box of its
    points on the page, pt), following q, Q and cm."""
    boxes, stack, operands = [], [], []
    m, fill, path = [1, 0, 0, 1, 0, 0], None, []
    for token in TOKEN.findall(content):
        try:
            operands.append(float(token))
            continue
        except ValueError:
            pass
        op = token.decode("latin1")
        n = operands
        if op == "q":
            stack.append((m, fill))
        elif op == "Q":
            m, fill = stack.pop()
        elif op == "cm":
            m = multiply(n[-6:], m)
        elif op == "rg":
            fill = tuple(n[-3:])
        elif op == "g":
            fill = (n[-1],) * 3
        elif op == "re":
            x, y, w, h = n[-4:]
            path += [apply(m, x, y), apply(m, x + w, y), apply(m, x, y + h), apply(m, x + w, y + h)]
        elif op in ("m", "l"):
            path.append(apply(m, *n[-2:]))
        elif op == "c":
            path += [apply(m, *n[-2:])]
        elif op in ("f", "f*", "F", "b", "b*", "B", "B*"):
            if path:
                xs, ys = [p[0] for p in path], [p[1] for p in path]
                boxes.append((fill, (min(xs), min(ys), max(xs), max(ys))))
            path = []
        elif op in ("S", "s", "n"):
            path = []
        operands = [] if not op.startswith("/") and op not in ("[", "]", "<<", ">>") else operands
    return boxes


def stream_of(pdf, number):
    """The stream of object `number`, decompressed."""
    at = re.search(rb"(?<!\d)%d 0 obj" % number, pdf).end()
    start = re.compile(rb"stream\r?\n").search(pdf, at).end()
    return zlib.decompress(pdf[start:pdf.find(b"endstream", start)])


def pdf_pages(pdf):
    """The number of pages, the MediaBox of each (pt) and the content
    streams of the pages (and of the forms they draw), decompressed."""
    boxes = [[float(v) for v in b.split()] for b in re.findall(rb"/MediaBox\s*\[([^\]]*)\]", pdf)]
    pages = len(re.findall(rb"/Type\s*/Page(?![s\w])", pdf))
    contents = [int(n) for n in re.findall(rb"/Contents\s+(\d+)\s+0\s+R", pdf)]
    forms = [int(n) for n in re.findall(rb"(\d+)\s+0\s+obj\s*<<[^>]*/Subtype\s*/Form", pdf)]
    return pages, boxes, [stream_of(pdf, n) for n in contents + forms]


def bar(svg, name):
    """The width and height (mm) and the fill (r, g, b in 0..1) of a scale bar."""
    tag = re.search(r'<rect [^>]*id="' + name + r'"[^>]*/>', svg).group(0)
    value = {k: v for k, v in re.findall(r'(\w[\w-]*)="([^"]*)"', tag)}
    colour = value["fill"].lstrip("#")
    return float(value["width"]), float(value["height"]), tuple(int(colour[i:i + 2], 16) / 255 for i in (0, 2, 4))


@pytest.mark.parametrize("case", CASES)
def test_the_printed_sheet_is_one_a4_page_at_its_scale(case):
    svg = sheet_svg(case)
    scale = int(re.search(r"drawing 1:(\d+)", svg).group(1))
    assert scale == (2 if case == "large" else 1)
    with tempfile.TemporaryDirectory(prefix="quelvint-sheet-") as folder:
        pages, media, streams = pdf_pages(printed(svg, folder))
    assert pages == 1 and len(media) == 1, (pages, media)
    x0, y0, x1, y1 = media[0]
    for got, want in zip(((x1 - x0) * MM_PER_PT, (y1 - y0) * MM_PER_PT), A4):
        assert abs(got - want) <= 5e-3 * want, (media, A4)
    for name, along in (("scale-bar-x", 0), ("scale-bar-y", 1)):
        w, h, colour = bar(svg, name)
        length = (w, h)[along]
        assert length == pytest.approx(10.0 / scale, abs=1e-3)  # 1 cm of the suspension, in page mm
        found = [box for s in streams for fill, box in filled_boxes(s)
                 if fill is not None and all(abs(a - b) < 2e-3 for a, b in zip(fill, colour))]
        assert len(found) == 2, found  # the two bars, drawn in their own colour
        sizes = [((bx1 - bx0) * MM_PER_PT, (by1 - by0) * MM_PER_PT) for bx0, by0, bx1, by1 in found]
        printed_length = max(size[along] for size in sizes)
        assert abs(printed_length - length) <= 5e-3 * length, (name, printed_length, length)


@pytest.fixture(scope="module")
def browser():
    with chromium("--window-size=1000,1400", "--force-device-scale-factor=1") as driver:
        yield driver


@pytest.mark.parametrize("case", CASES)
def test_every_element_lies_on_the_page(browser, case):
    svg = sheet_svg(case)
    with tempfile.TemporaryDirectory(prefix="quelvint-sheet-") as folder:
        source = os.path.join(folder, "sheet.svg")
        with open(source, "w") as out:
            out.write(svg)
        browser.get("file://" + source)
        # Each drawn element's box in the page's millimetres (the root's
        # viewBox), transforms and the text's own font taken.
        off = browser.execute_script("""
            const root = document.documentElement, r = root.getBoundingClientRect();
            const mm = r.width / 210, out = [];
            for (const e of root.querySelectorAll('text, line, polyline, path, circle, rect')) {
              const b = e.getBoundingClientRect();
              const box = [(b.left - r.left) / mm, (b.top - r.top) / mm,
                           (b.right - r.left) / mm, (b.bottom - r.top) / mm];
              if (box[0] < -0.01 || box[1] < -0.01 || box[2] > 210.01 || box[3] > 297.01)
                out.push([e.tagName, e.id, e.textContent.slice(0, 80), box.map((v) => v.toFixed(2))]);
            }
            return out;""")
    assert off == [], off
    assert browser.find_elements(By.ID, "boom")
