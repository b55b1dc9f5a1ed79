"""Test drawings for the drawing server's plots, each made with ezdxf and drawn by ezdxf's
drawing add-on as the independent picture to compare with (Debian's python3-ezdxf and
python3-matplotlib).

  plot_cases.py OUTDIR [NAME...]   writes OUTDIR/NAME.dxf and OUTDIR/NAME.png for each case
  plot_cases.py --list             prints the case names
  plot_cases.py --draw IN OUT      draws the drawing IN with the add-on into the PNG OUT
"""
import math
import os
import sys

import ezdxf
from ezdxf.enums import TextEntityAlignment

CASES = {}


def case(fn):
    CASES[fn.__name__] = fn
    return fn


def frame(msp, w, h):
    """A frame around the drawing, so that both pictures crop to the same extents."""
    msp.add_lwpolyline([(0, 0), (w, 0), (w, h), (0, h)], close=True)


@case
def blocks():
    doc = ezdxf.new("R2010")
    part = doc.blocks.new("BOLT", base_point=(0, 0))
    part.add_circle((0, 0), 4)
    part.add_line((-6, 0), (6, 0))
    part.add_lwpolyline([(4, 0), (14, 0), (14, 3), (4, 3)], close=True, dxfattribs={"color": 0})
    sheet = doc.blocks.new("SHEET")
    sheet.add_blockref("BOLT", (20, 20), dxfattribs={"xscale": 2, "yscale": 2, "rotation": 30})
    sheet.add_lwpolyline([(0, 0), (120, 0), (120, 80), (0, 80)], close=True)
    sheet.add_text("TITLE", dxfattribs={"height": 5, "insert": (60, 5)})
    msp = doc.modelspace()
    msp.add_blockref("SHEET", (0, 0))
    msp.add_blockref("BOLT", (80, 50), dxfattribs={"xscale": -1.5, "yscale": 1.5, "color": 1})
    array = msp.add_blockref("BOLT", (20, 100), dxfattribs={"color": 3})
    array.dxf.column_count, array.dxf.row_count = 3, 2
    array.dxf.column_spacing, array.dxf.row_spacing = 30, 20
    return doc


@case
def text_alignments():
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    names = ["LEFT", "CENTER", "RIGHT", "TOP_LEFT", "TOP_CENTER", "TOP_RIGHT", "MIDDLE_LEFT", "MIDDLE_CENTER",
             "MIDDLE_RIGHT", "BOTTOM_LEFT", "BOTTOM_CENTER", "BOTTOM_RIGHT", "MIDDLE"]
    for i, name in enumerate(names):
        x, y = 60 * (i % 3), -25 * (i // 3)
        msp.add_line((x - 3, y), (x + 3, y))
        msp.add_line((x, y - 3), (x, y + 3))
        msp.add_text("Hg%d" % i, height=5).set_placement((x, y), align=TextEntityAlignment[name])
    msp.add_text("ALIGNED", height=5).set_placement((0, 40), (80, 60), align=TextEntityAlignment.ALIGNED)
    msp.add_text("FIT", height=5).set_placement((100, 40), (150, 40), align=TextEntityAlignment.FIT)
    msp.add_text("ROTATED", height=5, rotation=30).set_placement((0, 70), align=TextEntityAlignment.TOP_LEFT)
    msp.add_text("OBLIQUE", height=5, dxfattribs={"oblique": 20, "width": 1.5, "insert": (80, 70)})
    msp.add_text("BACKWARD", height=5, dxfattribs={"text_generation_flag": 2, "insert": (200, 90)})
    msp.add_text("UPSIDE", height=5, dxfattribs={"text_generation_flag": 4, "insert": (150, 100)})
    return doc


@case
def mtext():
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    for attachment in range(1, 10):
        x, y = 80 * ((attachment - 1) % 3), -40 * ((attachment - 1) // 3)
        msp.add_line((x - 3, y), (x + 3, y))
        msp.add_line((x, y - 3), (x, y + 3))
        msp.add_mtext("Line one\\PLine two", dxfattribs={"char_height": 4, "insert": (x, y),
                                                           "attachment_point": attachment})
    msp.add_mtext("{\\fArial|b0;Bold} 12\\~mm \\S14/2; \\H1.0x;%%c10 %%d %%p0.1\\PNext",
                  dxfattribs={"char_height": 4, "insert": (0, 40)})
    msp.add_mtext("Wrapped text in a narrow column of words", dxfattribs={"char_height": 4, "insert": (120, 40),
                                                                          "width": 40, "line_spacing_factor": 1.5})
    return doc


@case
def special_codes():
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    msp.add_text("%%c25 %%d45 %%p0.5", height=5, dxfattribs={"insert": (0, 0)})
    msp.add_text("%%uUNDER%%u LINE", height=5, dxfattribs={"insert": (0, -15)})
    return doc


@case
def mirrored():
    doc = ezdxf.new("R2010")
    mark = doc.blocks.new("MARK")
    mark.add_lwpolyline([(0, 0), (20, 0), (20, 5), (5, 15)], close=True)
    mark.add_text("ABC", height=4, dxfattribs={"insert": (2, 1)})
    msp = doc.modelspace()
    below = {"extrusion": (0, 0, -1)}
    msp.add_text("MIRROR", height=5, dxfattribs=dict(below, insert=(-10, 0)))
    msp.add_circle((-60, 20), 8, dxfattribs=below)
    msp.add_arc((-60, 40), 8, 0, 90, dxfattribs=below)
    msp.add_lwpolyline([(-20, 30), (-40, 30), (-40, 45)], dxfattribs=below)
    msp.add_blockref("MARK", (-80, -30), dxfattribs=below)
    msp.add_blockref("MARK", (20, -30))
    return doc


@case
def hatches():
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    solid = msp.add_hatch(color=1)
    solid.paths.add_polyline_path([(0, 0), (60, 0), (60, 40), (0, 40)], is_closed=True)
    solid.paths.add_polyline_path([(20, 10), (40, 10), (40, 30), (20, 30)], is_closed=True)
    lines = msp.add_hatch(color=5)
    lines.set_pattern_fill("ANSI31", scale=0.5)
    edges = lines.paths.add_edge_path()
    edges.add_line((80, 0), (140, 0))
    edges.add_arc((140, 20), 20, -90, 90)
    edges.add_line((140, 40), (80, 40))
    edges.add_line((80, 40), (80, 0))
    lines.paths.add_polyline_path([(95, 15), (115, 15), (115, 25), (95, 25)], is_closed=True)
    ellipse = msp.add_hatch(color=3)
    path = ellipse.paths.add_edge_path()
    path.add_ellipse((40, 80), major_axis=(30, 0), ratio=0.5)
    return doc


@case
def fills():
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    msp.add_solid([(0, 0), (30, 0), (0, 20), (30, 20)], dxfattribs={"color": 2})
    msp.add_trace([(40, 0), (70, 0), (40, 10), (70, 10)])
    msp.add_lwpolyline([(0, 40), (40, 40), (60, 60)], dxfattribs={"const_width": 3})
    msp.add_lwpolyline([(80, 40, 0, 8), (120, 40, 8, 0)], format="xyseb")
    spline = msp.add_spline([(0, 80), (20, 100), (40, 80), (60, 100), (80, 80)])
    spline.dxf.color = 4
    msp.add_open_spline([(0, 110), (30, 150), (60, 110), (90, 150)], degree=3)
    return doc


@case
def dimensions():
    doc = ezdxf.new("R2010", setup=True)
    msp = doc.modelspace()
    msp.add_line((0, 0), (100, 0))
    big = {"dimtxt": 5, "dimasz": 4}
    msp.add_linear_dim(base=(0, 20), p1=(0, 0), p2=(100, 0), dimstyle="EZDXF", override=big).render()
    msp.add_aligned_dim(p1=(0, 40), p2=(60, 80), distance=10, dimstyle="EZDXF", override=big).render()
    msp.add_leader([(70, 60), (90, 80), (110, 80)], override={"dimasz": 4})
    return doc


@case
def points():
    doc = ezdxf.new("R2010")
    doc.header["$PDMODE"] = 35
    doc.header["$PDSIZE"] = 4
    msp = doc.modelspace()
    for i in range(5):
        msp.add_point((10 + i * 20, 10))
    frame(msp, 100, 20)
    return doc


@case
def colours_linetypes():
    doc = ezdxf.new("R2010", setup=True)
    doc.header["$LTSCALE"] = 2
    doc.layers.add("RED", color=1, linetype="CENTER")
    doc.layers.add("HIDDEN_OFF", color=3).off()
    doc.layers.add("FROZEN", color=4).freeze()
    msp = doc.modelspace()
    msp.add_line((0, 0), (150, 0), dxfattribs={"layer": "RED"})
    msp.add_line((0, 20), (150, 20), dxfattribs={"linetype": "DASHED", "color": 5})
    msp.add_line((0, 40), (150, 40), dxfattribs={"true_color": ezdxf.colors.rgb2int((0, 128, 255))})
    msp.add_circle((75, 70), 20, dxfattribs={"layer": "HIDDEN_OFF"})
    msp.add_circle((75, 70), 10, dxfattribs={"layer": "FROZEN"})
    msp.add_line((0, 60), (40, 90), dxfattribs={"color": 7})
    return doc


def japanese(version, encoding):
    doc = ezdxf.new(version)
    if encoding:
        doc.encoding = encoding
    msp = doc.modelspace()
    msp.add_text("六角ボルト M10", height=5, dxfattribs={"insert": (0, 0)})
    msp.add_mtext("部品表\\P数量 ２", dxfattribs={"char_height": 5, "insert": (0, 30)})
    return doc


@case
def japanese_sjis():
    return japanese("R2000", "cp932")


@case
def japanese_utf8():
    return japanese("R2010", None)


def reference(doc, png):
    """The add-on's picture of the model space on white, colour 7 black."""
    import logging

    import matplotlib
    matplotlib.use("Agg")
    logging.getLogger("matplotlib.font_manager").setLevel(logging.ERROR)
    import matplotlib.pyplot as plt
    from ezdxf.addons.drawing import Frontend, RenderContext
    from ezdxf.addons.drawing.matplotlib import MatplotlibBackend
    from ezdxf.addons.drawing.properties import LayoutProperties

    fig = plt.figure(figsize=(8, 6), dpi=100)
    ax = fig.add_axes([0, 0, 1, 1])
    ctx = RenderContext(doc)
    msp = doc.modelspace()
    props = LayoutProperties.from_layout(msp)
    props.set_colors("#ffffff")
    Frontend(ctx, MatplotlibBackend(ax)).draw_layout(msp, finalize=True, layout_properties=props)
    fig.savefig(png, dpi=100, facecolor="#ffffff")
    plt.close(fig)


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(CASES))
        return
    if sys.argv[1] == "--draw":
        reference(ezdxf.readfile(sys.argv[2]), sys.argv[3])
        return
    out = sys.argv[1]
    names = sys.argv[2:] or list(CASES)
    os.makedirs(out, exist_ok=True)
    for name in names:
        doc = CASES[name]()
        path = os.path.join(out, name + ".dxf")
        doc.saveas(path)
        # The reference reads the file back, as the drawing server does.
        reference(ezdxf.readfile(path), os.path.join(out, name + ".png"))


if __name__ == "__main__":
    main()
