"""An independent DXF reader and writer for the drawing server's tests (Debian's python3-ezdxf).

  ezdxf_peer.py write VERSION FILE [ENCODING]   writes the reference drawing and prints it
  ezdxf_peer.py dump FILE                       prints the model space of FILE as read

Both print {"handseed", "layers": {name: colour}, "styles": {name: [font, big font]},
"entities": [...], "blocks": [...]} as JSON.
"""
import json
import sys

import ezdxf
from ezdxf import recover
from ezdxf.enums import TextEntityAlignment


def write(version, path, encoding=None):
    doc = ezdxf.new(version)
    if encoding:
        doc.encoding = encoding
    msp = doc.modelspace()
    doc.layers.add("PARTS", color=3)
    doc.layers.add("注記", color=5)
    doc.styles.new("JIS", dxfattribs={"font": "romans.shx", "bigfont": "extfont2.shx", "width": 0.8})
    msp.add_text("M6", dxfattribs={"height": 2.5, "insert": (10, 0)})
    centred = msp.add_text("六角ボルト M6", dxfattribs={
        "height": 2.5, "layer": "PARTS", "color": 1, "rotation": 30, "width": 0.8})
    centred.set_placement((50, 5), align=TextEntityAlignment.MIDDLE_CENTER)
    right = msp.add_text("ｶﾅ・記号①", dxfattribs={"height": 3, "layer": "注記", "style": "JIS"})
    right.set_placement((80, 5), align=TextEntityAlignment.MIDDLE_RIGHT)
    # An alignment the model does not place itself: both points must come back as they were.
    bottom = msp.add_text("下", dxfattribs={"height": 2, "insert": (1, 2)})
    bottom.dxf.halign, bottom.dxf.valign, bottom.dxf.align_point = 2, 1, (7, 2)
    msp.add_line((0, 0), (100, 0), dxfattribs={"color": 2})
    frame = [(0, 0), (80, 0), (80, 12), (0, 12)]
    if version == "R12":
        msp.add_polyline2d(frame, close=True)
    else:
        msp.add_lwpolyline(frame, close=True)
    msp.add_polyline2d([(0, 20), (5, 25), (9, 20)])
    msp.add_circle((5, 5), 2)
    if version != "R12":
        msp.add_mtext("注記\\P二行目", dxfattribs={"char_height": 2, "insert": (0, 50), "width": 40})
    block = doc.blocks.new("PART", base_point=(1, 2))
    block.add_line((0, 0), (1, 1), dxfattribs={"layer": "PARTS"})
    block.add_attdef("NO", (0, 0), dxfattribs={"height": 2.5, "prompt": "番号"})
    name = block.add_attdef("名前", (0, -5), text="未定", dxfattribs={"height": 2.5})
    name.set_placement((10, -5), align=TextEntityAlignment.MIDDLE_CENTER)
    ref = msp.add_blockref("PART", (0, 100), dxfattribs={"rotation": 90, "xscale": 2, "yscale": 2})
    ref.add_auto_attribs({"NO": "1", "名前": "座金"})
    doc.saveas(path)
    return doc


def point(p):
    return None if p is None else [p[0], p[1], p[2] if len(p) > 2 else 0.0]


def text_fields(e, out):
    out.update(text=e.dxf.text, style=e.dxf.get("style", "Standard"), insertion=point(e.dxf.insert), height=e.dxf.height,
               scaleFactor=e.dxf.get("width", 1.0), rotation=e.dxf.get("rotation", 0.0),
               halign=e.dxf.get("halign", 0), valign=e.dxf.get("valign", 0),
               alignmentPoint=point(e.dxf.get("align_point")))


def entity(e):
    out = {"handle": e.dxf.handle, "type": e.dxftype(), "layer": e.dxf.layer,
           "color": e.dxf.get("color", 256)}
    kind = e.dxftype()
    if kind in ("TEXT", "ATTRIB", "ATTDEF"):
        text_fields(e, out)
        if kind != "TEXT":
            out["tag"] = e.dxf.tag
        if kind == "ATTDEF":
            out["prompt"] = e.dxf.get("prompt", "")
    elif kind == "MTEXT":
        out.update(text=e.text, style=e.dxf.get("style", "Standard"), insertion=point(e.dxf.insert),
                   height=e.dxf.char_height,
                   width=e.dxf.get("width", 0.0), attachment=e.dxf.get("attachment_point", 1))
    elif kind == "LINE":
        out.update(start=point(e.dxf.start), end=point(e.dxf.end))
    elif kind == "LWPOLYLINE":
        out.update(vertices=[[x, y, 0.0] for x, y in e.vertices()], closed=e.closed)
    elif kind == "POLYLINE":
        out.update(vertices=[point(v) for v in e.points()], closed=e.is_closed)
    elif kind == "CIRCLE":
        out.update(center=point(e.dxf.center), radius=e.dxf.radius)
    elif kind == "INSERT":
        out.update(name=e.dxf.name, insertion=point(e.dxf.insert), rotation=e.dxf.get("rotation", 0.0),
                   scale=[e.dxf.get("xscale", 1.0), e.dxf.get("yscale", 1.0), e.dxf.get("zscale", 1.0)],
                   attributes=[entity(a) for a in e.attribs])
    return out


def dump(doc):
    print(json.dumps({
        "handseed": doc.header.get("$HANDSEED", "0"),
        "layers": {layer.dxf.name: layer.dxf.color for layer in doc.layers},
        "styles": {s.dxf.name: [s.dxf.get("font", ""), s.dxf.get("bigfont", "")] for s in doc.styles},
        "entities": [entity(e) for e in doc.modelspace()],
        "blocks": [{"name": b.name, "base": point(b.block.dxf.base_point), "entities": [entity(e) for e in b]}
                   for b in doc.blocks if not b.is_any_layout],
    }, ensure_ascii=False))


if __name__ == "__main__":
    if sys.argv[1] == "write":
        dump(write(*sys.argv[2:]))
    else:
        # The recovering reader is the one that decodes \U+XXXX escapes in every version.
        dump(recover.readfile(sys.argv[2])[0])
