"""An independent DXF reader and writer for the drawing server's tests (Debian's python3-ezdxf).

  ezdxf_peer.py write VERSION FILE [ENCODING]   writes the reference drawing and prints it
  ezdxf_peer.py dump FILE                       prints the model space of FILE as read
  ezdxf_peer.py sample VERSION FILE [ENCODING]  writes a drawing of every kind the version holds and
                                                prints the handles of the entities to change
  ezdxf_peer.py compare INPUT OUTPUT EDITS      applies EDITS (JSON) to INPUT and prints how OUTPUT
                                                differs from it, entity by entity, and its audit errors
  ezdxf_peer.py placements FILE                 writes texts and attributes of every alignment and
                                                prints, for a change of each, where ezdxf puts it

write and dump print {"handseed", "version", "layers": {name: colour}, "styles": {name: [font, big font]},
"entities": [...], "blocks": [...]} as JSON.
"""
import json
import math
import re
import sys

import ezdxf
from ezdxf import recover
from ezdxf.enums import TextEntityAlignment
from ezdxf.lldxf.tagwriter import TagCollector
from ezdxf.math import Vec3
from ezdxf.tools.fonts import MonospaceFont
from ezdxf.tools.text import TextLine, unified_alignment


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
    # Paper space is no part of the model: not its entities, not a block reference's attributes
    # there, not what a second layout holds in its own block.
    psp = doc.active_layout()
    psp.add_text("図枠", dxfattribs={"height": 5, "insert": (10, 10)})
    psp.add_blockref("PART", (0, 0)).add_auto_attribs({"NO": "P", "名前": "紙"})
    doc.new_layout("第二").add_line((0, 0), (1, 1))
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
        out.update(vertices=[[x, y, 0.0] for x, y in e.vertices()], closed=e.closed,
                   bulges=[b for _, _, _, _, b in e.get_points()])
    elif kind == "POLYLINE":
        out.update(vertices=[point(v) for v in e.points()], closed=e.is_closed,
                   bulges=[v.dxf.get("bulge", 0.0) for v in e.vertices])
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
        "version": doc.dxfversion,
        "layers": {layer.dxf.name: layer.dxf.color for layer in doc.layers},
        "styles": {s.dxf.name: [s.dxf.get("font", ""), s.dxf.get("bigfont", "")] for s in doc.styles},
        "entities": [entity(e) for e in doc.modelspace()],
        "blocks": [{"name": b.name, "base": point(b.block.dxf.base_point), "entities": [entity(e) for e in b]}
                   for b in doc.blocks if not b.is_any_layout],
    }, ensure_ascii=False))


def sample(version, path, encoding=None):
    """Every entity kind of the version, blocks with attributes, extended data, true colours."""
    doc = ezdxf.new(version)
    if encoding:
        doc.encoding = encoding
    modern = version != "R12"
    msp = doc.modelspace()
    doc.appids.new("ORDANEX")
    parts = doc.layers.add("部品表", color=4)
    if modern:
        parts.dxf.true_color = ezdxf.rgb2int((10, 120, 200))
    doc.linetypes.new("DASHED", dxfattribs={"description": "- -", "pattern": [0.6, 0.5, -0.1]})
    left = msp.add_text("M6 ボルト", dxfattribs={"height": 2.5, "insert": (10, 0)})
    left.set_xdata("ORDANEX", [(1000, "残す"), (1040, 1.5)])
    centred = msp.add_text("六角", dxfattribs={"height": 2.5, "rotation": 30, "width": 0.8})
    centred.set_placement((50, 5), align=TextEntityAlignment.MIDDLE_CENTER)
    msp.add_arc((500, 500), 10, 30, 120)
    msp.add_circle((5, 5), 2)
    line = msp.add_line((0, 0), (100, 0), dxfattribs={"layer": "部品表", "linetype": "DASHED"})
    if modern:
        line.dxf.true_color = ezdxf.rgb2int((255, 128, 0))
        frame = msp.add_lwpolyline([(0, 0, 0), (80, 0, 0.5), (80, 12, 0), (0, 12, 0)], format="xyb", close=True)
        frame.dxf.const_width = 0.25
        msp.add_lwpolyline([(0, 20), (5, 25), (9, 20)], format="xy")
        hatch = msp.add_hatch(color=3)
        hatch.paths.add_polyline_path([(-300, -300), (-280, -300), (-280, -280)], is_closed=True)
        msp.add_mtext("注記\\P二行目", dxfattribs={"char_height": 2, "insert": (0, 50), "width": 40})
        msp.add_spline([(0, 0), (10, 10), (20, 0), (30, 10)])
        msp.add_ellipse((200, 0), major_axis=(20, 0), ratio=0.5)
    else:
        frame = msp.add_polyline2d([(0, 0, 0), (80, 0, 0.5), (80, 12, 0), (0, 12, 0)], format="xyb", close=True)
        msp.add_polyline2d([(0, 20), (5, 25), (9, 20)])
    msp.add_point((7, 7))
    dim = msp.add_linear_dim(base=(0, -10), p1=(0, 0), p2=(100, 0))
    dim.render()
    block = doc.blocks.new("PART", base_point=(1, 2))
    block.add_line((0, 0), (1, 1), dxfattribs={"layer": "部品表"})
    block.add_arc((0, 0), 1, 0, 90)
    block.add_attdef("NO", (0, 0), dxfattribs={"height": 2.5, "prompt": "番号"})
    ref = msp.add_blockref("PART", (0, 100), dxfattribs={"rotation": 90, "xscale": 2, "yscale": 2})
    ref.add_auto_attribs({"NO": "1"})
    doc.saveas(path)
    print(json.dumps({"text": left.dxf.handle, "aligned": centred.dxf.handle, "attribute": ref.attribs[0].dxf.handle,
                      "polyline": frame.dxf.handle, "line": line.dxf.handle, "block": ref.dxf.handle}))


ESCAPE = re.compile(r"\\U\+([0-9A-Fa-f]{4})")


def unescaped(value):
    # ezdxf leaves \U+ escapes in some versions, and writes them in lower case itself.
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), value) if isinstance(value, str) else value


def tags(e, version):
    collector = TagCollector(dxfversion=version)
    e.export_dxf(collector)
    return [(t[0], unescaped(t[1])) for t in collector.tags]


def raw_groups(path, encoding):
    with open(path, encoding=encoding, errors="surrogateescape") as f:
        lines = f.read().split("\n")  # not splitlines(), which also breaks at characters of the code page
    return [(int(lines[i]), lines[i + 1].strip()) for i in range(0, len(lines) - 1, 2)]


def file_handles(path):
    groups = raw_groups(path, "latin-1")
    return {v.upper() for i, (c, v) in enumerate(groups) if c in (5, 105) and v and groups[i - 1][0] != 9}


def header_groups(groups):
    end = groups.index((0, "ENDSEC"))
    return [g for g in groups[:end]]


def compare(input_path, output_path, edits):
    edits = json.loads(edits)
    expected = ezdxf.readfile(input_path)
    actual = ezdxf.readfile(output_path)
    differences = []
    if expected.dxfversion != actual.dxfversion or expected.encoding != actual.encoding:
        differences.append(f"version {actual.dxfversion} {actual.encoding}")
    for handle, fields in edits.get("set", {}).items():
        e = expected.entitydb[handle]
        for name, value in fields.items():
            e.dxf.set(name, tuple(value) if isinstance(value, list) else value)
    for handle in edits.get("erased", []):
        e = expected.entitydb[handle]
        e.get_layout().delete_entity(e)
    added = {a["handle"]: a for a in edits.get("added", [])}
    # Only what the files hold: ezdxf makes some entities (sequence ends) as it reads.
    in_input, in_output = file_handles(input_path), file_handles(output_path)
    expected_handles = {h for h, e in expected.entitydb.items() if e.is_alive and h in in_input}
    actual_handles = {h for h, e in actual.entitydb.items() if e.is_alive and h in in_output}
    for h in sorted(expected_handles - actual_handles):
        differences.append(f"{h} {expected.entitydb[h].dxftype()} missing")
    # The sequence ends of added block references come with them.
    ends = {actual.entitydb[h].seqend.dxf.handle for h in added
            if h in actual.entitydb and getattr(actual.entitydb[h], "seqend", None)}
    for h in sorted(actual_handles - expected_handles - set(added) - ends):
        differences.append(f"{h} {actual.entitydb[h].dxftype()} not in the input")
    for h in sorted(expected_handles & actual_handles):
        if expected.dxfversion == "AC1009" and expected.entitydb[h].dxftype() == "BLOCK_RECORD":
            continue  # no part of an R12 file, made by ezdxf as it reads
        want, got = tags(expected.entitydb[h], expected.dxfversion), tags(actual.entitydb[h], actual.dxfversion)
        if want != got:
            diff = [f"{a} != {b}" for a, b in zip(want, got) if a != b][:3]
            differences.append(f"{h} {want[0][1]}: {diff or [len(want), len(got)]}")
    for h, fields in added.items():
        e = actual.entitydb.get(h)
        if e is None or e.dxftype() != fields["type"]:
            differences.append(f"{h} added as {fields['type']} missing")
            continue
        if e.dxftype() != "ATTRIB" and (e.get_layout() is None or e.get_layout().name != "Model"):
            differences.append(f"{h} not in model space")
        for name, value in fields.items():
            if name in ("handle", "type"):
                continue
            got = unescaped(e.dxf.get(name))
            if isinstance(value, list):
                got = list(got)[:len(value)]
            if got != value:
                differences.append(f"{h} {name}: {got!r} != {value!r}")
    # The header as the file has it, but for the handle seed, which must be above every handle.
    want = header_groups(raw_groups(input_path, expected.encoding))
    got = header_groups(raw_groups(output_path, actual.encoding))
    seed_at = [i + 1 for i, g in enumerate(got) if g == (9, "$HANDSEED")]
    for at in seed_at:
        want[at] = got[at]
    if want != got:
        differences.append(f"header: {[f'{a} != {b}' for a, b in zip(want, got) if a != b][:3]}")
    groups = raw_groups(output_path, actual.encoding)
    highest = max(int(v, 16) for i, (c, v) in enumerate(groups) if c in (5, 105) and v and groups[i - 1][0] != 9)
    if seed_at and int(got[seed_at[0]][1], 16) <= highest:
        differences.append(f"$HANDSEED {got[seed_at[0]][1]} not above {highest:X}")
    # What ezdxf finds at fault in its own input (it writes Japanese layer names into R12 files as
    # escapes it then takes for invalid names) is no fault of the output.
    known = {str(e.message) for e in ezdxf.readfile(input_path).audit().errors}
    errors = [str(e.message) for e in actual.audit().errors if str(e.message) not in known]
    print(json.dumps({"differences": differences, "audit": errors},
                     ensure_ascii=False))


# The alignments in the order of the automation model's codes 0 to 14.
MODEL_ALIGNMENTS = ["LEFT", "CENTER", "RIGHT", "ALIGNED", "MIDDLE", "FIT", "TOP_LEFT", "TOP_CENTER",
                    "TOP_RIGHT", "MIDDLE_LEFT", "MIDDLE_CENTER", "MIDDLE_RIGHT", "BOTTOM_LEFT",
                    "BOTTOM_CENTER", "BOTTOM_RIGHT"]
# Each change as the object model's property and its value, and the ezdxf attribute it sets. The
# strings hold wide characters only, which every font of ezdxf's measures as the drawing server does.
PLACEMENT_CHANGES = [("string", "TextString", "六角穴付きボルト", "text"), ("height", "Height", 4.0, "height"),
                     ("width factor", "ScaleFactor", 0.5, "width")]


def first_point(e):
    """The first point ezdxf's text layout gives the text, with a descender of a third of the height."""
    align, p1, p2 = e.get_placement()
    if align in (TextEntityAlignment.ALIGNED, TextEntityAlignment.FIT):
        return p1
    font = MonospaceFont(e.dxf.height, width_factor=e.dxf.get("width", 1.0), descender_factor=1 / 3)
    halign, valign = unified_alignment(e)
    return TextLine(e.dxf.text, font).baseline_vertices(p1, halign, valign, math.radians(e.dxf.rotation))[0]


def placements(path):
    """Texts of every alignment, turned by 30 degrees, each placed by ezdxf as the alignment asks
    (so that the first point of all but the left-aligned ones is not yet where a CAD puts it), and
    attributes of every alignment. Prints a case for each change of each text: the handle, the
    property and value to set, and the first and second point ezdxf gives the text after it."""
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    doc.blocks.new("TAG")
    tag = msp.add_blockref("TAG", (0, 0))
    along = Vec3.from_deg_angle(30, 40)
    cases = []
    for code, name in enumerate(MODEL_ALIGNMENTS):
        align = TextEntityAlignment[name]
        at = Vec3(100 * code, 0)
        texts = [(change, msp.add_text("部品番号", dxfattribs={"height": 2.5, "width": 0.8, "rotation": 30}))
                 for change in PLACEMENT_CHANGES]
        attribute = tag.add_attrib(f"A{code}", "部品", dxfattribs={"height": 2.5, "width": 0.8, "rotation": 30})
        texts.append((PLACEMENT_CHANGES[0], attribute))
        for row, (change, e) in enumerate(texts):
            p1 = at + (0, 20 * row)
            e.set_placement(p1, p1 + along, align=align)
            label, prop, value, attribute_name = change
            edited = e.copy()
            edited.dxf.set(attribute_name, value)
            fitted = align in (TextEntityAlignment.ALIGNED, TextEntityAlignment.FIT)
            cases.append({"name": f"{name} {e.dxftype()}, {label}", "code": code, "handle": e.dxf.handle, "property": prop,
                          "value": value, "first": point(first_point(edited)), "second": point(p1 + along if fitted else p1)})
    doc.saveas(path)
    print(json.dumps({"cases": cases}, ensure_ascii=False))


if __name__ == "__main__":
    if sys.argv[1] == "sample":
        sample(*sys.argv[2:])
    elif sys.argv[1] == "compare":
        compare(*sys.argv[2:])
    elif sys.argv[1] == "placements":
        placements(sys.argv[2])
    elif sys.argv[1] == "write":
        dump(write(*sys.argv[2:]))
    else:
        # The recovering reader is the one that decodes \U+XXXX escapes in every version.
        dump(recover.readfile(sys.argv[2])[0])
