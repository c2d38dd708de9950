// A scriptable stand-in for the shell's page bridge in unit tests: commands answer from a table of
// handlers (or reject like the real shell does for unknown names) and every call is recorded.
import type { DragDropEvent, EventMessage, ShellBridge } from "../bridge";

type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeBridge {
  calls: { name: string; args: Record<string, unknown> }[];
  handlers: Map<string, Handler>;
  on(name: string, handler: Handler): void;
  names(): string[];
  /** Delivers an event the way the shell does: every listener gets {event, id, payload}. */
  emit(event: string, payload?: unknown): void;
  /** The subscriptions that exist now, by event name. */
  listening(event: string): number;
  drag(event: DragDropEvent): void;
}

export function installFakeBridge(): FakeBridge {
  const listeners = new Map<string, Set<(message: EventMessage) => void>>();
  const dragListeners = new Set<(event: DragDropEvent) => void>();
  const fake: FakeBridge = {
    calls: [],
    handlers: new Map(),
    on(name, handler) {
      fake.handlers.set(name, handler);
    },
    names: () => fake.calls.map((c) => c.name),
    emit(event, payload = null) {
      for (const l of listeners.get(event) ?? []) l({ event, id: 1, payload });
    },
    listening: (event) => listeners.get(event)?.size ?? 0,
    drag(event) {
      for (const l of dragListeners) l(event);
    },
  };
  const bridge: ShellBridge = {
    async invoke(name, args) {
      fake.calls.push({ name, args });
      const handler = fake.handlers.get(name);
      if (!handler) throw `Command ${name} not found`;
      return handler(args);
    },
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return Promise.resolve(() => set.delete(handler));
    },
    onDragDrop(handler) {
      dragListeners.add(handler);
      return Promise.resolve(() => dragListeners.delete(handler));
    },
  };
  window.__vevozodid = bridge;
  return fake;
}

/** Lets every pending promise callback run. */
export async function settle(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}
