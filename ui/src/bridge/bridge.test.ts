import { expect, it } from "vitest";
import { installFakeBridge, settle } from "../test/fakeBridge";
import { listen, onDragDrop } from ".";

it("listeners get the payload until they end, even when they end before the shell subscribed", async () => {
  const bridge = installFakeBridge();
  const got: unknown[] = [];
  const stop = listen("tray:next", (payload) => got.push(payload));
  const early = listen("tray:next", () => got.push("early"));
  early(); // the shell's subscription is still on its way
  const drops: unknown[] = [];
  const stopDrops = onDragDrop((event) => drops.push(event));
  await settle();
  expect(bridge.listening("tray:next")).toBe(1);

  bridge.emit("tray:next");
  bridge.emit("tray:next", { n: 2 });
  bridge.drag({ type: "drop", paths: ["/m/a.mp3"] });
  stop();
  stopDrops();
  bridge.emit("tray:next");
  bridge.drag({ type: "leave" });
  expect(got).toEqual([null, { n: 2 }]);
  expect(drops).toEqual([{ type: "drop", paths: ["/m/a.mp3"] }]);
  expect(bridge.listening("tray:next")).toBe(0);
});
