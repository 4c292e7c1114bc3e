import { describe, expect, it } from "vitest";
import santaSleep from "../seasonal/art/cat-santa-sleep.png?inline";
import santaSheet from "../seasonal/art/cat-santa.png?inline";
import plainSleep from "../seasonal/art/cat-sleep.png?inline";
import witchSleep from "../seasonal/art/cat-witch-sleep.png?inline";
import witchSheet from "../seasonal/art/cat-witch.png?inline";
import plainSheet from "../seasonal/art/cat.png?inline";
import { FRAME, FRAME_HEIGHT, FRAME_WIDTH, SLEEP_FRAME_MS } from "./catMachine";

// The breathing cat is drawn by an animated PNG written by ui/art/make_art.py: it must show the
// sheet's own sleep1 and sleep2, each for SLEEP_FRAME_MS, forever.

interface Chunk {
  kind: string;
  data: DataView;
}

const bytesOf = (dataUrl: string) => Uint8Array.from(atob(dataUrl.split(",")[1]), (c) => c.charCodeAt(0));

function chunks(file: Uint8Array): Chunk[] {
  const view = new DataView(file.buffer);
  const found: Chunk[] = [];
  for (let at = 8; at < file.length; ) {
    const length = view.getUint32(at);
    const kind = String.fromCharCode(...file.subarray(at + 4, at + 8));
    found.push({ kind, data: new DataView(file.buffer, at + 8, length) });
    at += 12 + length;
  }
  return found;
}

/** The chunks' data joined, each without its first `skip` bytes. */
function bytes(views: DataView[], skip = 0): Uint8Array<ArrayBuffer> {
  const joined = new Uint8Array(views.reduce((n, v) => n + v.byteLength - skip, 0));
  let at = 0;
  for (const v of views) {
    joined.set(new Uint8Array(v.buffer, v.byteOffset + skip, v.byteLength - skip), at);
    at += v.byteLength - skip;
  }
  return joined;
}

async function inflate(deflated: Uint8Array<ArrayBuffer>): Promise<Uint8Array> {
  const inflater = new DecompressionStream("deflate");
  const writer = inflater.writable.getWriter();
  void writer.write(deflated);
  void writer.close();
  return new Uint8Array(await new Response(inflater.readable).arrayBuffer());
}

/** Unfiltered RGBA scanlines (what the art script writes), each cut to the given columns. */
async function rows(deflated: Uint8Array<ArrayBuffer>, width: number, fromPixel = 0): Promise<number[][]> {
  const raw = await inflate(deflated);
  const stride = 1 + width * 4;
  const out: number[][] = [];
  for (let at = 0; at < raw.length; at += stride) {
    expect(raw[at]).toBe(0);
    const start = at + 1 + fromPixel * 4;
    out.push([...raw.subarray(start, start + FRAME_WIDTH * 4)]);
  }
  return out;
}

async function sheetFrame(sheet: Uint8Array, frame: number): Promise<number[][]> {
  const all = chunks(sheet);
  const width = all.find((c) => c.kind === "IHDR")!.data.getUint32(0);
  return rows(bytes(all.filter((c) => c.kind === "IDAT").map((c) => c.data)), width, frame * FRAME_WIDTH);
}

describe("the sleeping cat's animated images", () => {
  it.each([
    ["cat", plainSleep, plainSheet],
    ["cat-witch", witchSleep, witchSheet],
    ["cat-santa", santaSleep, santaSheet],
  ])("%s-sleep.png alternates the sheet's sleep frames every 900 ms", async (_name, sleeping, sheet) => {
    const all = chunks(bytesOf(sleeping));
    const control = all.find((c) => c.kind === "acTL")!.data;
    expect([control.getUint32(0), control.getUint32(4)]).toEqual([2, 0]); // two frames, looping forever
    const frames = all.filter((c) => c.kind === "fcTL").map((c) => c.data);
    expect(frames).toHaveLength(2);
    for (const f of frames) {
      expect([f.getUint32(4), f.getUint32(8), f.getUint32(12), f.getUint32(16)]).toEqual([
        FRAME_WIDTH,
        FRAME_HEIGHT,
        0,
        0,
      ]);
      expect((f.getUint16(20) / f.getUint16(22)) * 1000).toBe(SLEEP_FRAME_MS);
      expect([f.getUint8(24), f.getUint8(25)]).toEqual([0, 0]); // each frame replaces the last whole
    }
    const first = bytes(all.filter((c) => c.kind === "IDAT").map((c) => c.data));
    const second = bytes(all.filter((c) => c.kind === "fdAT").map((c) => c.data), 4);
    const sheetBytes = bytesOf(sheet);
    expect(await rows(first, FRAME_WIDTH)).toEqual(await sheetFrame(sheetBytes, FRAME.sleep1));
    expect(await rows(second, FRAME_WIDTH)).toEqual(await sheetFrame(sheetBytes, FRAME.sleep2));
  });
});
