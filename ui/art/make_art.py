#!/usr/bin/env python3
"""Draws the page's pixel art from the readable maps below and writes the PNG files (the sleeping
cat's breathing as animated PNGs).

Each map is a list of equal-length rows; every character is one pixel, named in PALETTE
('.' is transparent). Maps are drawn at SCALE, so a 16 x 18 map gives a 32 x 36 cat frame.
Run: python3 ui/art/make_art.py  (writes into ui/src/seasonal/art and ui/public).
With --video it also renders the skeleton clip's frames and encodes ui/public/spooky.webm
(needs ffmpeg: scripts/setup.sh art installs it).
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "src", "seasonal", "art")
PUBLIC = os.path.join(HERE, "..", "public")
SCALE = 2

PALETTE = {
    ".": None,
    "k": (27, 27, 36),  # outline
    "b": (154, 160, 180),  # fur
    "d": (107, 112, 136),  # stripes
    "w": (232, 234, 240),  # white
    "p": (244, 166, 184),  # pink
    "e": (52, 211, 153),  # eyes
    "h": (42, 31, 61),  # witch hat
    "v": (168, 85, 247),  # witch hat band
    "r": (220, 38, 38),  # Santa hat
    "o": (240, 169, 58),  # pumpkin
    "O": (217, 140, 42),  # pumpkin shade
    "y": (242, 185, 80),  # light / candle
    "g": (52, 168, 83),  # green
    "G": (30, 110, 60),  # dark green
    "n": (120, 78, 40),  # brown
    "N": (80, 50, 25),  # dark brown
    "s": (200, 210, 225),  # snow shade
    "R": (239, 68, 68),  # red nose / ribbon
}

# --- The cat: 16 x 18 maps, the top four rows left free for a hat. -------------------------


def blank(rows):
    return ["." * 16] * rows


SIT = blank(4) + [
    "...k......k.....",
    "..kbk....kbk....",
    "..kbbkkkkbbk....",
    "..kbdbbbbdbk....",
    "..kbEbbbbEbk....",
    "..kbbbbpbbbk....",
    "...kbbwwwbk.....",
    "....kbbbbk......",
    "...kbdbbbdk.....",
    "..kbbdbbdbbk..k.",
    "..kbbbbbbbbk.kbk",
    "..kbbbbbbbbkkbk.",
    "..kbwwbbwwbbbk..",
    "...kkkkkkkkkk...",
]


def face(rows, eyes):
    """The sitting cat with the eye row drawn as given (E marks where the eyes are)."""
    return [r.replace("E", eyes) for r in rows]


def with_rows(rows, changes):
    out = list(rows)
    for i, r in changes.items():
        out[i] = r
    return out


AWAKE = with_rows(face(SIT, "e"), {7: "..kbwbbbbwbk....", 8: "..kbekbbkebk...."})
SIT_FRAME = face(SIT, "k")
YAWN = with_rows(face(SIT, "k"), {9: "..kbbbkkbbbk....", 10: "...kbbkpkbk.....", 11: "....kbkkbk......"})
WASH = with_rows(
    face(SIT, "k"),
    {9: "..kbbbbpbkbk....", 10: "...kbbwwkbbk....", 11: "....kbbbkbk.....", 12: "...kbdbbbkk....."},
)
SCRATCH1 = with_rows(
    face(SIT, "k"),
    {12: "...kbdbbbdk.....", 13: "..kbbdbbdbbk....", 14: "..kbbbbbbbkbk...", 15: "..kbbbbbbbkbbk..", 16: "..kbwwbbbbkwk..."},
)
SCRATCH2 = with_rows(
    face(SIT, "k"),
    {12: "...kbdbbbdkk....", 13: "..kbbdbbdbkbk...", 14: "..kbbbbbbbkbbk..", 15: "..kbbbbbbbbkwk..", 16: "..kbwwbbwwbbk..."},
)

RUN_LEFT1 = blank(7) + [
    ".k..k...........",
    ".kbbk...........",
    "kbebbk........k.",
    "kbbbbbkkkkkkkkbk",
    ".kpbbdbbdbbdbbk.",
    "..kwbbbbbbbbbbk.",
    "...kbbbbbbbbbk..",
    "...kbk....kbk...",
    "..kbk......kbk..",
    "..kk........kk..",
    "................",
]
RUN_LEFT2 = with_rows(
    RUN_LEFT1, {14: "....kbk..kbk....", 15: "....kbk..kbk....", 16: "....kk...kk....."}
)

SLEEP1 = blank(10) + [
    "..k.k...........",
    ".kbkbk..........",
    "kbbbbbkkkkkkk...",
    "kbkbkbbdbbdbbk..",
    "kbbpbbbbbbbbbbk.",
    ".kbbbbbbbbbbbbk.",
    "..kwwkkkkkkkkkkk",
    "...kk...........",
]
SLEEP2 = with_rows(SLEEP1, {11: ".kbkbk.kkkkk....", 12: "kbbbbbkbbbbbkk..", 13: "kbkbkbbdbbdbbbk."})


def mirror(rows):
    return [r[::-1] for r in rows]


# The sheet's sleeping frames and how long each shows (the page's catMachine.ts has the same
# numbers; its tests read the animated images back to check them).
SLEEP1_INDEX, SLEEP2_INDEX = 5, 6
SLEEP_FRAME_MS = 900
CAT_FRAMES = [AWAKE, RUN_LEFT1, RUN_LEFT2, mirror(RUN_LEFT1), mirror(RUN_LEFT2), SLEEP1, SLEEP2, SIT_FRAME, YAWN, WASH, SCRATCH1, SCRATCH2]

# Hats sit on the head; (row, column) of their top-left corner in each frame.
HEAD_AT = {"sit": (0, 2), "run_left": (3, 0), "run_right": (3, 9), "sleep": (6, 0)}
FRAME_HEAD = ["sit", "run_left", "run_left", "run_right", "run_right", "sleep", "sleep", "sit", "sit", "sit", "sit", "sit"]

WITCH_HAT = [
    "....h...",
    "...hhh..",
    "..hhvhh.",
    ".hhhhhhh",
    "hhhhhhhh",
]
SANTA_HAT = [
    "...rrw..",
    "..rrrr..",
    ".rrrrr..",
    "wwwwwww.",
    "........",
]


def overlay(base, part, at):
    out = [list(r) for r in base]
    top, left = at
    for y, row in enumerate(part):
        for x, ch in enumerate(row):
            if ch != "." and 0 <= top + y < len(out) and 0 <= left + x < len(out[0]):
                out[top + y][left + x] = ch
    return ["".join(r) for r in out]


def hatted(frames, hat):
    if hat is None:
        return frames
    return [overlay(f, hat, HEAD_AT[FRAME_HEAD[i]]) for i, f in enumerate(frames)]


# --- Seasonal sprites ----------------------------------------------------------------------

PUMPKIN = [
    "....Gn....",
    "..ooOGoo..",
    ".oOooOooO.",
    "oOokoOkoOo",
    "oOooOooOoo",
    "oOkkkkkkOo",
    ".oOkOOkOo.",
    "..oooooo..",
]
SPIDER = [
    "k..k..k..k",
    ".k.kkkk.k.",
    "..kkkkkk..",
    "kkkRkkRkkk",
    "..kkkkkk..",
    ".k.kkkk.k.",
    "k..k..k..k",
]
TREE = [
    "....y....",
    "....g....",
    "...ggg...",
    "..gRgyg..",
    "...ggg...",
    "..ggggg..",
    ".gygggRg.",
    "..ggggg..",
    ".ggggggg.",
    "gRgggyggg",
    "....n....",
    "....n....",
]
GIFT = [
    "..R..R..",
    "...RR...",
    "rrrRRrrr",
    "rrrRRrrr",
    "RRRRRRRR",
    "rrrRRrrr",
    "rrrRRrrr",
    "rrrRRrrr",
]
SNOWMAN1 = [
    "...kkkk...",
    "...kkkk...",
    "..kkkkkk..",
    "...wwww...",
    "..wkwwkw..",
    "..wwwoww..",
    "...wwww...",
    ".n.rrrr.n.",
    "..nwwwwn..",
    ".wwwkwwww.",
    ".wwwwwwws.",
    "wwwwkwwwss",
    "wwwwwwwwss",
    ".wwwwwwss.",
]
SNOWMAN2 = with_rows(SNOWMAN1, {7: "n..rrrr..n", 8: ".nwwwwwwn."})
REINDEER1 = [
    "n.n...........",
    ".nn.n.........",
    "..nnn.........",
    "..nNnn........",
    ".nnkNn........",
    "Rnnnnn........",
    "..nnnnnnnnnn..",
    "...nnnnnnnnnn.",
    "...nnnnnnnnnnn",
    "...n.n....n.n.",
    "...n.n....n.n.",
    "...k.k....k.k.",
]
REINDEER2 = with_rows(REINDEER1, {9: "...n..n..n..n.", 10: "..n....nn....n", 11: "..k....kk....k"})

ANGRY = [
    "..yyyy..",
    ".yyyyyy.",
    "ykyyyyky",
    "yykyykyy",
    "yyyyyyyy",
    "yyykkyyy",
    ".ykyyky.",
    "..yyyy..",
]

# --- The skeleton of the spooky clip: 16 x 20, two poses. ----------------------------------

SKELETON1 = [
    ".....wwwwww.....",
    "....wwwwwwww....",
    "....wkkwwkkw....",
    "....wkkwwkkw....",
    "....wwwkkwww....",
    ".....wkwkwkw....",
    "......wwwww.....",
    "w.......w......w",
    ".w...wwwwwww..w.",
    "..w.w...w...ww..",
    "...ww.wwwww.w...",
    "......w.w.w.....",
    ".......wwww.....",
    "........w.......",
    "......wwwww.....",
    ".....w.....w....",
    ".....w.....w....",
    "....w.......w...",
    "....w.......w...",
    "...ww.......ww..",
]
SKELETON2 = with_rows(
    SKELETON1,
    {7: "........w.......", 8: ".....wwwwwww....", 9: "....w...w...w...", 10: "...w..wwwww..w..", 11: "..w...w.w.w...w.", 12: ".w.....wwww....w"},
)


def pixels(rows, scale, background=None):
    """The rows as PNG scanlines (filter byte 0, then RGBA), deflated."""
    raw = bytearray()
    for row in rows:
        assert len(row) == len(rows[0]), row
        line = bytearray()
        for ch in row:
            colour = PALETTE[ch]
            if colour is None:
                pixel = (0, 0, 0, 0) if background is None else background + (255,)
            else:
                pixel = colour + (255,)
            line += bytes(pixel) * scale
        for _ in range(scale):
            raw += b"\x00" + line
    return zlib.compress(bytes(raw), 9)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_header(rows, scale):
    header = struct.pack(">IIBBBBB", len(rows[0]) * scale, len(rows) * scale, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)


def png(rows, scale, path, background=None):
    data = png_header(rows, scale) + chunk(b"IDAT", pixels(rows, scale, background)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def animated_png(frames, scale, delay_ms, path):
    """An APNG that shows each frame for delay_ms, looping forever; each frame replaces the last."""
    width, height = len(frames[0][0]) * scale, len(frames[0]) * scale
    data = png_header(frames[0], scale) + chunk(b"acTL", struct.pack(">II", len(frames), 0))
    sequence = 0
    for i, rows in enumerate(frames):
        control = struct.pack(">IIIIIHHBB", sequence, width, height, 0, 0, delay_ms, 1000, 0, 0)
        data += chunk(b"fcTL", control)
        sequence += 1
        if i == 0:
            data += chunk(b"IDAT", pixels(rows, scale))
        else:
            data += chunk(b"fdAT", struct.pack(">I", sequence) + pixels(rows, scale))
            sequence += 1
    with open(path, "wb") as f:
        f.write(data + chunk(b"IEND", b""))


def side_by_side(frames):
    return ["".join(f[y] for f in frames) for y in range(len(frames[0]))]


def write_art():
    os.makedirs(OUT, exist_ok=True)
    for name, hat in (("cat", None), ("cat-witch", WITCH_HAT), ("cat-santa", SANTA_HAT)):
        frames = hatted(CAT_FRAMES, hat)
        png(side_by_side(frames), SCALE, os.path.join(OUT, f"{name}.png"))
        # The sleeping cat's breathing as an animated image: the browser flips its frames without
        # the page doing any work, where a timed change of the sheet's frame costs a whole
        # re-rendered window frame each time.
        animated_png([frames[SLEEP1_INDEX], frames[SLEEP2_INDEX]], SCALE, SLEEP_FRAME_MS, os.path.join(OUT, f"{name}-sleep.png"))
    for name, rows in (("pumpkin", PUMPKIN), ("spider", SPIDER), ("tree", TREE), ("gift", GIFT), ("angry", ANGRY)):
        png(rows, SCALE, os.path.join(OUT, f"{name}.png"))
    png(side_by_side([SNOWMAN1, SNOWMAN2]), SCALE, os.path.join(OUT, "snowman.png"))
    png(side_by_side([REINDEER1, REINDEER2]), SCALE, os.path.join(OUT, "reindeer.png"))


def write_video():
    """About two seconds of a dancing skeleton on black, 8 frames a second, no sound."""
    if not shutil.which("ffmpeg"):
        sys.exit("ffmpeg is missing: run scripts/setup.sh art")
    os.makedirs(PUBLIC, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        poses = [SKELETON1, SKELETON2] * 8
        for i, pose in enumerate(poses):
            framed = ["." * 8 + r + "." * 8 for r in ["." * 16] * 2 + pose + ["." * 16] * 2]
            png(framed, 10, os.path.join(tmp, f"f{i:02d}.png"), background=(0, 0, 0))
        subprocess.run(
            ["ffmpeg", "-loglevel", "error", "-y", "-framerate", "8", "-i", os.path.join(tmp, "f%02d.png"),
             "-c:v", "libvpx", "-b:v", "80k", "-pix_fmt", "yuv420p", "-an", "-metadata", "title=spooky",
             "-bitexact", os.path.join(PUBLIC, "spooky.webm")],
            check=True,
        )


if __name__ == "__main__":
    write_art()
    if "--video" in sys.argv:
        write_video()
