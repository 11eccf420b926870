import {
  FILE_DROP_EVENT,
  invoke,
  listen,
  open,
  type FileDropPayload,
  type UnlistenFn,
} from "@/lib/shell";
import {
  applyProgress,
  createEntry,
  crsForEntry,
  digitsOnly,
  epsgNumber,
  ownEpsgCode,
  rejectionText,
  selectNewPaths,
} from "./rules";
import type {
  ConversionProgress,
  EpsgValidation,
  FieldValidation,
  FileEntry,
  FileValidation,
} from "./types";

export type EpsgFieldKey = "source" | "target" | "vertical";

export interface ConverterState {
  entries: FileEntry[];
  isConverting: boolean;
  isDragging: boolean;
  dragDepth: number;
  sourceEpsg: string;
  targetEpsg: string;
  verticalEpsg: string;
  sourceValidation: FieldValidation;
  targetValidation: FieldValidation;
  verticalValidation: FieldValidation;
  detectedEpsg: number | null;
  sourceAutoDetected: boolean;
  crsExpanded: boolean;
}

export const initialConverterState: ConverterState = {
  entries: [],
  isConverting: false,
  isDragging: false,
  dragDepth: 0,
  sourceEpsg: "",
  targetEpsg: "",
  verticalEpsg: "",
  sourceValidation: null,
  targetValidation: null,
  verticalValidation: null,
  detectedEpsg: null,
  sourceAutoDetected: false,
  crsExpanded: false,
};

const EPSG_VALIDATION_DELAY_MS = 300;

const TEXT_KEY = {
  source: "sourceEpsg",
  target: "targetEpsg",
  vertical: "verticalEpsg",
} as const;

const VALIDATION_KEY = {
  source: "sourceValidation",
  target: "targetValidation",
  vertical: "verticalValidation",
} as const;

const FIELDS: EpsgFieldKey[] = ["source", "target", "vertical"];

const POINT_CLOUD_FILTER = { name: "Point Cloud", extensions: ["laz", "las"] };

// The converter page's state and flows. Every read goes to the current state,
// so async flows see changes made while they were waiting.
export class ConverterStore {
  private state: ConverterState = initialConverterState;
  private readonly listeners = new Set<() => void>();
  private readonly timers: Record<EpsgFieldKey, ReturnType<typeof setTimeout> | undefined> = {
    source: undefined,
    target: undefined,
    vertical: undefined,
  };
  // Bumped on every change of a field: an answer for an older text is dropped.
  private readonly generations: Record<EpsgFieldKey, number> = { source: 0, target: 0, vertical: 0 };

  getState = (): ConverterState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(patch: Partial<ConverterState>) {
    this.state = { ...this.state, ...patch };
    for (const l of this.listeners) l();
  }

  private setEntries(update: (entries: FileEntry[]) => FileEntry[]) {
    const next = update(this.state.entries);
    if (next !== this.state.entries) this.set({ entries: next });
  }

  private patchEntry(id: string, patch: Partial<FileEntry>) {
    this.setEntries((entries) =>
      entries.some((e) => e.id === id)
        ? entries.map((e) => (e.id === id ? { ...e, ...patch } : e))
        : entries,
    );
  }

  // Subscribes to the shell's events; the returned function ends it all.
  start(): () => void {
    let stopped = false;
    const unlistens: UnlistenFn[] = [];
    const keep = (p: Promise<UnlistenFn>) =>
      p.then(
        (unlisten) => (stopped ? unlisten() : unlistens.push(unlisten)),
        () => {},
      );
    keep(
      listen<ConversionProgress>("conversion-progress", (e) =>
        this.setEntries((entries) => applyProgress(entries, e.payload)),
      ),
    );
    keep(listen<FileDropPayload>(FILE_DROP_EVENT, (e) => this.onNativeDrop(e.payload)));
    return () => {
      stopped = true;
      for (const unlisten of unlistens.splice(0)) unlisten();
      for (const field of FIELDS) {
        clearTimeout(this.timers[field]);
        this.timers[field] = undefined;
      }
    };
  }

  browseFiles = async (): Promise<void> => {
    let answer: string | string[] | null;
    try {
      answer = await open({ multiple: true, filters: [POINT_CLOUD_FILTER] });
    } catch {
      return;
    }
    if (answer === null || answer === undefined) return;
    await this.addFiles(Array.isArray(answer) ? answer : [answer]);
  };

  addFiles = async (paths: readonly string[]): Promise<void> => {
    const kept = selectNewPaths(paths, this.state.entries);
    if (kept.length === 0) return;
    const mayAutoFill = this.state.sourceEpsg === "" && this.state.detectedEpsg === null;
    const added = kept.map(createEntry);
    this.setEntries((entries) => [...entries, ...added]);

    for (const entry of added) {
      let answer: FileValidation;
      try {
        answer = await invoke<FileValidation>("validate_file", { path: entry.path });
      } catch (err) {
        this.patchEntry(entry.id, { status: "error", message: rejectionText(err) });
        continue;
      }
      // A removed entry's answer changes nothing, the CRS field included.
      if (!this.state.entries.some((e) => e.id === entry.id)) continue;
      const epsgCode = ownEpsgCode(answer);
      if (mayAutoFill && epsgCode !== null) {
        const text = String(epsgCode);
        this.set({ detectedEpsg: epsgCode, sourceEpsg: text, sourceAutoDetected: true });
        this.scheduleEpsgValidation("source", text);
      }
      this.patchEntry(entry.id, {
        epsgCode,
        // Only a real true counts: anything else says nothing about a CRS.
        hasCrs: answer.hasCrs === true,
        size: answer.fileSize,
        totalPoints: answer.pointCount,
        status: !answer.valid || answer.isCopc ? "error" : "pending",
        message: answer.isCopc ? "Already a COPC file" : (answer.message ?? null),
      });
    }
  };

  // Typing into a field: only digits are kept.
  setFieldText = (field: EpsgFieldKey, typed: string): void => {
    const text = digitsOnly(typed);
    const changed = text !== this.state[TEXT_KEY[field]];
    const patch: Partial<ConverterState> = { [TEXT_KEY[field]]: text };
    if (field === "source") patch.sourceAutoDetected = false;
    this.set(patch);
    if (changed) this.scheduleEpsgValidation(field, text);
  };

  scheduleEpsgValidation(field: EpsgFieldKey, text: string): void {
    clearTimeout(this.timers[field]);
    this.timers[field] = undefined;
    const generation = ++this.generations[field];
    const setValidation = (v: FieldValidation) => {
      if (this.generations[field] === generation) this.set({ [VALIDATION_KEY[field]]: v });
    };

    if (text === "") {
      setValidation(null);
      return;
    }
    const code = epsgNumber(text);
    if (code === null || code <= 0) {
      setValidation({ valid: false, name: null });
      return;
    }
    this.timers[field] = setTimeout(() => {
      this.timers[field] = undefined;
      invoke<EpsgValidation>("validate_epsg", { code }).then(
        (answer) => setValidation({ valid: answer.valid === true, name: answer.name ?? null }),
        () => setValidation({ valid: false, name: null }),
      );
    }, EPSG_VALIDATION_DELAY_MS);
  }

  convertPending = async (): Promise<void> => {
    if (this.state.isConverting) return;
    const batch = this.state.entries.filter((e) => e.status === "pending").map((e) => e.id);
    if (batch.length === 0) return;
    // The fields as they stood at the click hold for the whole batch.
    const { sourceEpsg, targetEpsg, verticalEpsg, sourceAutoDetected } = this.state;
    const fields = { sourceEpsg, targetEpsg, verticalEpsg, sourceAutoDetected };
    this.set({ isConverting: true });
    try {
      for (const id of batch) {
        // An entry removed since the click is not converted.
        const entry = this.state.entries.find((e) => e.id === id);
        if (!entry) continue;
        this.patchEntry(id, { status: "converting", percent: 0 });
        try {
          const outputPath = await invoke<string>("convert_file", {
            inputPath: entry.path,
            outputPath: null,
            crs: crsForEntry(fields, entry),
          });
          this.patchEntry(id, {
            status: "done",
            percent: 100,
            outputPath,
            message: `Saved to ${outputPath}`,
          });
        } catch (err) {
          const text = rejectionText(err);
          this.patchEntry(
            id,
            text.includes("cancelled")
              ? { status: "cancelled", message: "Cancelled" }
              : { status: "error", message: text },
          );
        }
      }
    } finally {
      this.set({ isConverting: false });
    }
  };

  cancelEntry = (id: string): void => {
    const entry = this.state.entries.find((e) => e.id === id);
    if (!entry) return;
    invoke("cancel_conversion", { inputPath: entry.path }).catch(() => {});
  };

  removeEntry = (id: string): void => {
    this.setEntries((entries) =>
      entries.some((e) => e.id === id) ? entries.filter((e) => e.id !== id) : entries,
    );
  };

  clearEntries = (): void => {
    this.setEntries((entries) => entries.filter((e) => e.status === "converting"));
  };

  toggleCrsExpanded = (): void => {
    this.set({ crsExpanded: !this.state.crsExpanded });
  };

  onDragEnter = (e: DragEventLike): void => {
    e.preventDefault();
    this.set({ dragDepth: this.state.dragDepth + 1, isDragging: true });
  };

  onDragLeave = (e: DragEventLike): void => {
    e.preventDefault();
    const depth = this.state.dragDepth - 1;
    this.set(depth <= 0 ? { dragDepth: 0, isDragging: false } : { dragDepth: depth });
  };

  onDragOver = (e: DragEventLike): void => {
    e.preventDefault();
  };

  onDrop = (e: DragEventLike): void => {
    e.preventDefault();
    this.set({ dragDepth: 0, isDragging: false });
    const paths: string[] = [];
    for (const file of Array.from(e.dataTransfer?.files ?? [])) {
      const path = (file as File & { path?: unknown }).path;
      if (typeof path === "string" && path !== "") paths.push(path);
    }
    if (paths.length > 0) void this.addFiles(paths);
  };

  // The shell takes file drops natively (the web view's own drop carries no
  // paths) and hands the paths over as an event.
  private onNativeDrop(payload: FileDropPayload | undefined) {
    this.set({ dragDepth: 0, isDragging: false });
    const paths = Array.isArray(payload?.paths) ? payload.paths : [];
    if (paths.length > 0) void this.addFiles(paths);
  }
}

export interface DragEventLike {
  preventDefault(): void;
  dataTransfer?: { files: ArrayLike<File> } | null;
}
