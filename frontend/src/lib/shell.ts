// The page's own copy of the shell's script interface. The shell injects
// window.__KELVORA__ natively; everything else of the page goes through here.

export interface KelvoraBridge {
  invoke(cmd: string, args: object): Promise<unknown>;
  listen(event: string, cb: (payload: unknown) => void): number;
  unlisten(id: number): void;
}

declare global {
  interface Window {
    __KELVORA__?: KelvoraBridge;
  }
}

export interface ShellEvent<T> {
  event: string;
  payload: T;
}

export type UnlistenFn = () => void;

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  filters?: DialogFilter[];
}

export const FILE_DROP_EVENT = "kelvora://file-drop";

export interface FileDropPayload {
  paths: string[];
}

const MISSING_BRIDGE = "The Kelvora shell is not available";

function bridge(): KelvoraBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__KELVORA__;
}

export function invoke<T>(command: string, args: object = {}): Promise<T> {
  const b = bridge();
  if (!b) return Promise.reject(MISSING_BRIDGE);
  try {
    return b.invoke(command, args) as Promise<T>;
  } catch (err) {
    return Promise.reject(err);
  }
}

export async function listen<T>(
  event: string,
  handler: (event: ShellEvent<T>) => void,
): Promise<UnlistenFn> {
  const b = bridge();
  if (!b) return () => {};
  const id = b.listen(event, (payload) => handler({ event, payload: payload as T }));
  let listening = true;
  return () => {
    if (!listening) return;
    listening = false;
    b.unlisten(id);
  };
}

// The file-open dialog: null when the user closed it, else one path or a list.
export function open(options: OpenDialogOptions): Promise<string | string[] | null> {
  return invoke<string | string[] | null>("dialog.open", { options });
}

export function startDragging(): Promise<void> {
  return invoke<void>("window.start_dragging", {});
}

export function toggleMaximize(): Promise<void> {
  return invoke<void>("window.toggle_maximize", {});
}

export const DRAG_REGION_ATTRIBUTE = "data-drag-region";

// Starting the move on the press itself makes the window manager swallow the
// second click of a double click, so the move waits for a few pixels of motion.
const DRAG_THRESHOLD_PX = 3;

function inDragRegion(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  const region = target.closest(`[${DRAG_REGION_ATTRIBUTE}]`);
  if (!region) return false;
  // Controls inside the region keep their own clicks.
  const control = target.closest("button, input, a, select, textarea");
  return control === null || !region.contains(control);
}

// Turns a press and move on an element marked with the drag-region attribute
// into a window move, and a double click on it into maximize/restore.
export function installDragRegion(doc: Document = document): () => void {
  let press: { x: number; y: number } | null = null;

  const onMouseDown = (e: MouseEvent) => {
    if (e.button !== 0 || !inDragRegion(e.target)) return;
    if (e.detail >= 2) {
      press = null;
      e.preventDefault();
      toggleMaximize().catch(() => {});
      return;
    }
    press = { x: e.clientX, y: e.clientY };
  };
  const onMouseMove = (e: MouseEvent) => {
    if (!press) return;
    if ((e.buttons & 1) === 0) {
      press = null;
      return;
    }
    const dx = e.clientX - press.x;
    const dy = e.clientY - press.y;
    if (Math.hypot(dx, dy) < DRAG_THRESHOLD_PX) return;
    press = null;
    startDragging().catch(() => {});
  };
  const onMouseUp = () => {
    press = null;
  };

  doc.addEventListener("mousedown", onMouseDown);
  doc.addEventListener("mousemove", onMouseMove);
  doc.addEventListener("mouseup", onMouseUp);
  return () => {
    doc.removeEventListener("mousedown", onMouseDown);
    doc.removeEventListener("mousemove", onMouseMove);
    doc.removeEventListener("mouseup", onMouseUp);
  };
}
