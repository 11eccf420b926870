import { act } from "@testing-library/react";

import type { KelvoraBridge } from "@/lib/shell";

type Answer = unknown | ((args: Record<string, unknown>) => unknown);

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
  settled: boolean;
  resolve(value: unknown): Promise<void>;
  reject(reason: unknown): Promise<void>;
}

// Stand-in for the bridge the shell injects. A command with a registered
// answer settles at once (a thrown error becomes the rejection); any other
// call stays open until the test settles it.
export class FakeShell implements KelvoraBridge {
  readonly calls: FakeCall[] = [];
  private readonly answers = new Map<string, Answer>();
  private readonly listeners = new Map<number, { event: string; cb: (p: unknown) => void }>();
  private nextId = 1;

  answer(cmd: string, answer: Answer): this {
    this.answers.set(cmd, answer);
    return this;
  }

  invoke(cmd: string, args: object): Promise<unknown> {
    const a = args as Record<string, unknown>;
    return new Promise((resolve, reject) => {
      const call: FakeCall = {
        cmd,
        args: a,
        settled: false,
        resolve: async (v) => {
          call.settled = true;
          await act(async () => resolve(v));
        },
        reject: async (r) => {
          call.settled = true;
          await act(async () => reject(r));
        },
      };
      this.calls.push(call);
      if (!this.answers.has(cmd)) return;
      call.settled = true;
      const answer = this.answers.get(cmd);
      try {
        resolve(typeof answer === "function" ? answer(a) : answer);
      } catch (err) {
        reject(err);
      }
    });
  }

  listen(event: string, cb: (payload: unknown) => void): number {
    const id = this.nextId++;
    this.listeners.set(id, { event, cb });
    return id;
  }

  unlisten(id: number): void {
    this.listeners.delete(id);
  }

  listenerCount(event: string): number {
    return [...this.listeners.values()].filter((l) => l.event === event).length;
  }

  async emit(event: string, payload: unknown): Promise<void> {
    await act(async () => {
      for (const l of [...this.listeners.values()]) if (l.event === event) l.cb(payload);
    });
  }

  callsOf(cmd: string): FakeCall[] {
    return this.calls.filter((c) => c.cmd === cmd);
  }

  open(cmd: string): FakeCall[] {
    return this.callsOf(cmd).filter((c) => !c.settled);
  }
}

export function installFakeShell(): FakeShell {
  const shell = new FakeShell();
  window.__KELVORA__ = shell;
  return shell;
}
