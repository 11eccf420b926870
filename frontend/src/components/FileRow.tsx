import { Trash2, X } from "lucide-react";

import type { FileEntry } from "@/converter/types";
import { formatBytes, formatCount } from "@/lib/format";
import { StatusIcon } from "./StatusIcon";

export interface FileRowProps {
  entry: FileEntry;
  onRemove: (id: string) => void;
  onCancel: (id: string) => void;
}

function progressText(entry: FileEntry): string {
  if (entry.pointsProcessed > 0) {
    return `${formatCount(entry.pointsProcessed)} / ${formatCount(entry.totalPoints)} points`;
  }
  return entry.message || "Processing...";
}

function ResultLine({ entry }: { entry: FileEntry }) {
  const base = "mt-1 text-xs";
  if (entry.status === "done" && entry.outputPath) {
    return <p className={`${base} truncate text-emerald-500`}>{`Saved to ${entry.outputPath}`}</p>;
  }
  if (entry.status === "error" && entry.message) {
    return <p className={`${base} text-destructive`}>{entry.message}</p>;
  }
  if (entry.status === "cancelled") {
    return <p className={`${base} text-yellow-500`}>Cancelled</p>;
  }
  if (entry.status === "pending" && entry.message) {
    return <p className={`${base} text-yellow-500`}>{entry.message}</p>;
  }
  return null;
}

export function FileRow({ entry, onRemove, onCancel }: FileRowProps) {
  const busy = entry.status === "validating" || entry.status === "converting";
  return (
    <li
      data-testid="file-row"
      data-status={entry.status}
      className="flex items-start gap-3 rounded-lg border border-border bg-card p-3"
    >
      <div className="pt-0.5">
        <StatusIcon status={entry.status} />
      </div>
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-2">
          <span data-testid="file-name" className="min-w-0 flex-1 truncate text-sm font-medium">
            {entry.name}
          </span>
          {entry.size > 0 && (
            <span className="shrink-0 text-xs text-muted-foreground">{formatBytes(entry.size)}</span>
          )}
          {busy ? (
            <button
              type="button"
              title="Cancel"
              aria-label="Cancel"
              onClick={() => onCancel(entry.id)}
              className="shrink-0 rounded-md p-1 text-muted-foreground hover:bg-accent"
            >
              <X className="size-3.5" />
            </button>
          ) : (
            <button
              type="button"
              title="Remove"
              aria-label="Remove"
              onClick={() => onRemove(entry.id)}
              className="shrink-0 rounded-md p-1 text-muted-foreground hover:bg-accent"
            >
              <Trash2 className="size-3.5" />
            </button>
          )}
        </div>
        {busy && (
          <div className="mt-2">
            <div className="h-1.5 w-full overflow-hidden rounded-full bg-secondary">
              <div
                role="progressbar"
                aria-valuemin={0}
                aria-valuemax={100}
                aria-valuenow={entry.percent}
                className="h-full rounded-full bg-primary transition-[width] duration-300"
                style={{ width: `${entry.percent}%` }}
              />
            </div>
            <div className="mt-1 flex items-center justify-between gap-2 text-xs text-muted-foreground">
              <span className="truncate">{progressText(entry)}</span>
              <span className="shrink-0">{`${entry.percent}%`}</span>
            </div>
          </div>
        )}
        <ResultLine entry={entry} />
      </div>
    </li>
  );
}
