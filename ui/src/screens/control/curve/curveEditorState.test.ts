import { describe, expect, test } from "vitest";
import { latestOnly } from "./curveEditorState";

function deferred() {
  let resolve!: () => void;
  const promise = new Promise<void>((r) => (resolve = r));
  return { promise, resolve };
}

describe("drag requests", () => {
  test("one in flight; the newest value waiting is sent next and the ones between are dropped", async () => {
    const sent: number[] = [];
    const answers: ReturnType<typeof deferred>[] = [];
    const sender = latestOnly<number>((value) => {
      sent.push(value);
      const d = deferred();
      answers.push(d);
      return d.promise;
    });
    sender.send(1);
    sender.send(2);
    sender.send(3);
    sender.send(4);
    expect(sent).toEqual([1]);
    answers[0].resolve();
    await Promise.resolve();
    await Promise.resolve();
    expect(sent).toEqual([1, 4]);
    const idle = sender.idle();
    answers[1].resolve();
    await idle;
    sender.send(5);
    expect(sent).toEqual([1, 4, 5]);
  });

  test("a failed request does not stop the next", async () => {
    const sent: number[] = [];
    const sender = latestOnly<number>(async (value) => {
      sent.push(value);
      if (value === 1) throw new Error("refused");
    });
    sender.send(1);
    sender.send(2);
    await sender.idle();
    expect(sent).toEqual([1, 2]);
  });
});
