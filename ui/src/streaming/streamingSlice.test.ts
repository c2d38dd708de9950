import { beforeEach, expect, it } from "vitest";
import { installFakeBridge, type FakeBridge } from "../test/fakeBridge";
import { createPlayerStore } from "../store/player";

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});

it.each([
  { name: "no sign-in needed", required: () => false, token: undefined, state: "ok", calls: ["cmd_auth_required"] },
  { name: "a saved token", required: () => true, token: "eyJ.token", state: "ok", calls: ["cmd_auth_required", "cmd_current_jwt"] },
  { name: "no token", required: () => true, token: null, state: "needs-pair", calls: ["cmd_auth_required", "cmd_current_jwt"] },
  { name: "a failed check", required: () => Promise.reject("boom"), token: undefined, state: "needs-pair", calls: ["cmd_auth_required"] },
])("sign-in with $name is $state", async ({ required, token, state, calls }) => {
  bridge.on("cmd_auth_required", required);
  if (token !== undefined) bridge.on("cmd_current_jwt", () => token);
  expect(await createPlayerStore().getState().checkSignIn()).toBe(state);
  expect(bridge.names()).toEqual(calls);
});
