"""Writes a DXF drawing of N entities for bench/compare.sh: texts, lines, polylines, arcs and
block references with attributes, in equal shares, laid out on a grid.

    make_drawing.py OUT.dxf [N]
"""
import sys

import ezdxf


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    doc = ezdxf.new("R2010")
    block = doc.blocks.new(name="PART")
    block.add_lwpolyline([(0, 0), (40, 0), (40, 10), (0, 10)], close=True)
    block.add_attdef("NO", insert=(2, 2), height=3)
    block.add_attdef("NAME", insert=(12, 2), height=3)
    msp = doc.modelspace()
    for i in range(count):
        x, y = (i % 200) * 50.0, (i // 200) * 20.0
        kind = i % 5
        if kind == 0:
            msp.add_text(f"部品 {i} M{3 + i % 10}", dxfattribs={"height": 2.5, "insert": (x, y)})
        elif kind == 1:
            msp.add_line((x, y), (x + 40, y + 5))
        elif kind == 2:
            msp.add_lwpolyline([(x, y), (x + 30, y), (x + 30, y + 8), (x, y + 8)], close=True)
        elif kind == 3:
            msp.add_arc((x + 10, y + 5), radius=4, start_angle=i % 360, end_angle=(i + 120) % 360)
        else:
            ref = msp.add_blockref("PART", (x, y))
            ref.add_auto_attribs({"NO": f"P-{i:06d}", "NAME": "六角ボルト"})
    doc.saveas(out)


if __name__ == "__main__":
    main()
