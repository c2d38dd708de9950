// The shell's page bridge, faked inside the page before its scripts run. It behaves like the real
// one: invoke resolves with a JSON value or rejects with the raw error value ("Command … not
// found" for names it has no answer for), listen's handlers get {event, id, payload}. Tests script
// it through window.__fake:
//   responses: name → {value} | {error} | {value, delayMs} | {value, held: true}, set from the
//              test's config; a held answer waits for release(name), so a test can look at the
//              busy state for as long as it needs, however slow the machine
//   handlers:  name → function(args) (installed with page.evaluate) for answers that change
//   calls:     every call, {name, args}
//   emit(event), drag(type, paths)
export function installFakeBridge(config) {
  const fake = {
    calls: [],
    responses: { ...(config.responses ?? {}) },
    handlers: {},
    listeners: new Map(),
    dragListeners: new Set(),
    held: new Map(),
    nextId: 1,
    release(name) {
      const waiting = fake.held.get(name) ?? [];
      fake.held.delete(name);
      for (const go of waiting) go();
    },
    emit(event) {
      for (const [id, l] of fake.listeners) if (l.event === event) l.handler({ event, id, payload: null });
    },
    drag(type, paths) {
      for (const l of fake.dragListeners) l({ type, paths });
    },
    names() {
      return fake.calls.map((c) => c.name);
    },
  };
  const clone = (value) => (value === undefined ? null : JSON.parse(JSON.stringify(value)));
  const answer = (name, args) => {
    if (typeof fake.handlers[name] === "function") return Promise.resolve().then(() => fake.handlers[name](args));
    const response = fake.responses[name];
    if (!response) return Promise.reject(`Command ${name} not found`);
    const settle = () => ("error" in response ? Promise.reject(clone(response.error)) : Promise.resolve(clone(response.value)));
    if (response.held) {
      return new Promise((go) => fake.held.set(name, [...(fake.held.get(name) ?? []), go])).then(settle);
    }
    return response.delayMs ? new Promise((r) => setTimeout(r, response.delayMs)).then(settle) : settle();
  };
  window.__fake = fake;
  window.__vevozodid = Object.freeze({
    invoke(name, args) {
      fake.calls.push({ name, args: clone(args ?? {}) });
      return answer(name, args ?? {});
    },
    async listen(event, handler) {
      const id = fake.nextId++;
      fake.listeners.set(id, { event, handler });
      return () => fake.listeners.delete(id);
    },
    async onDragDrop(handler) {
      fake.dragListeners.add(handler);
      return () => fake.dragListeners.delete(handler);
    },
    startDragging() {},
    toggleMaximize() {},
  });
}
