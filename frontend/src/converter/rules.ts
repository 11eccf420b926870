import type {
  ConversionProgress,
  CrsRequest,
  FieldValidation,
  FileEntry,
  FileValidation,
} from "./types";

export function fileNameOf(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut < 0 ? path : path.slice(cut + 1);
}

// crypto.randomUUID exists only in secure contexts, and the shell's custom
// scheme may not count as one; getRandomValues is always there.
export function newEntryId(): string {
  const c = globalThis.crypto;
  if (typeof c?.randomUUID === "function") {
    try {
      return c.randomUUID();
    } catch {
      // fall through to the manual form
    }
  }
  const b = new Uint8Array(16);
  c.getRandomValues(b);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const hex = Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

export function createEntry(path: string): FileEntry {
  return {
    id: newEntryId(),
    path,
    name: fileNameOf(path),
    size: 0,
    status: "validating",
    percent: 0,
    pointsProcessed: 0,
    totalPoints: 0,
    message: null,
    epsgCode: null,
    hasCrs: false,
  };
}

function isPointCloudPath(path: string): boolean {
  const lower = path.toLowerCase();
  return lower.endsWith(".laz") || lower.endsWith(".las");
}

// Paths worth a new entry, in the given order. A path given twice in one list
// is kept once: two rows for one path would share its progress events and
// convert into the same output file.
export function selectNewPaths(paths: readonly string[], listed: readonly FileEntry[]): string[] {
  const seen = new Set(listed.map((e) => e.path));
  const kept: string[] = [];
  for (const path of paths) {
    if (typeof path !== "string" || seen.has(path) || !isPointCloudPath(path)) continue;
    seen.add(path);
    kept.push(path);
  }
  return kept;
}

export function digitsOnly(text: string): string {
  return text.replace(/[^0-9]/g, "");
}

// The field's number, or null for an empty text.
export function epsgNumber(text: string): number | null {
  if (text === "") return null;
  const n = Number.parseInt(text, 10);
  return Number.isNaN(n) ? null : n;
}

export function buildCrs(source: string, target: string, vertical: string): CrsRequest | null {
  const crs = {
    sourceEpsg: epsgNumber(source),
    targetEpsg: epsgNumber(target),
    verticalEpsg: epsgNumber(vertical),
  };
  if (crs.sourceEpsg === null && crs.targetEpsg === null && crs.verticalEpsg === null) return null;
  return crs;
}

// The code a file declares itself; 0 counts as none.
export function ownEpsgCode(answer: FileValidation): number | null {
  return typeof answer.epsgCode === "number" && answer.epsgCode !== 0 ? answer.epsgCode : null;
}

export interface CrsFields {
  sourceEpsg: string;
  targetEpsg: string;
  verticalEpsg: string;
  sourceAutoDetected: boolean;
}

// The crs of one file's conversion. A source code the page filled in from some
// file stands in only for files without a CRS of their own: a file's CRS may
// have no EPSG code, and relabelling it with another file's code would
// mislabel or misproject it. A typed code overrides every file.
export function crsForEntry(fields: CrsFields, entry: FileEntry): CrsRequest | null {
  const keepOwn = fields.sourceAutoDetected && (entry.hasCrs || entry.epsgCode !== null);
  return buildCrs(keepOwn ? "" : fields.sourceEpsg, fields.targetEpsg, fields.verticalEpsg);
}

export function isFieldValid(text: string, validation: FieldValidation): boolean {
  return validation !== null && validation.valid && text !== "";
}

export function isFieldInvalid(text: string, validation: FieldValidation): boolean {
  return validation !== null && !validation.valid && text !== "";
}

export interface ConvertButtonInput {
  entries: readonly FileEntry[];
  isConverting: boolean;
  sourceEpsg: string;
  targetEpsg: string;
  verticalEpsg: string;
  sourceValidation: FieldValidation;
  targetValidation: FieldValidation;
  verticalValidation: FieldValidation;
}

export function pendingCount(entries: readonly FileEntry[]): number {
  return entries.filter((e) => e.status === "pending").length;
}

export function isConvertDisabled(s: ConvertButtonInput): boolean {
  if (s.isConverting) return true;
  if (pendingCount(s.entries) === 0) return true;
  if (
    isFieldInvalid(s.sourceEpsg, s.sourceValidation) ||
    isFieldInvalid(s.targetEpsg, s.targetValidation) ||
    isFieldInvalid(s.verticalEpsg, s.verticalValidation)
  ) {
    return true;
  }
  return isFieldValid(s.targetEpsg, s.targetValidation) && s.sourceEpsg === "";
}

// Label of the idle button; while converting the button shows "Converting...".
export function convertLabel(pending: number, reproject: boolean): string {
  const files = `${pending} file${pending === 1 ? "" : "s"}`;
  return reproject ? `Convert & Reproject ${files}` : `Convert ${files}`;
}

export function applyProgress(entries: FileEntry[], p: ConversionProgress): FileEntry[] {
  if (!p || typeof p.file !== "string" || !entries.some((e) => e.path === p.file)) return entries;
  return entries.map((e) => {
    if (e.path !== p.file) return e;
    switch (p.status) {
      case "done":
        return { ...e, status: "done", percent: 100, message: p.message ?? null };
      case "error":
        return { ...e, status: "error", message: p.message ?? null };
      case "cancelled":
        return { ...e, status: "cancelled", message: "Cancelled" };
      default:
        return {
          ...e,
          percent: p.percent,
          pointsProcessed: p.pointsProcessed,
          message: p.message ?? null,
          totalPoints: p.totalPoints !== 0 ? p.totalPoints : e.totalPoints,
        };
    }
  });
}

// A rejection's text exactly as the page received it.
export function rejectionText(err: unknown): string {
  if (typeof err === "string") return err;
  if (err instanceof Error) return err.message;
  return String(err);
}
