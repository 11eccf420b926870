import { FolderOpen, Upload } from "lucide-react";
import type * as React from "react";

import { cn } from "@/lib/utils";

export interface DropZoneProps {
  isDragging: boolean;
  onDrop: (e: React.DragEvent) => void;
  onDragEnter: (e: React.DragEvent) => void;
  onDragLeave: (e: React.DragEvent) => void;
  onDragOver: (e: React.DragEvent) => void;
  onBrowse: () => void;
}

function dragHandlers(p: DropZoneProps) {
  return {
    onDrop: p.onDrop,
    onDragEnter: p.onDragEnter,
    onDragLeave: p.onDragLeave,
    onDragOver: p.onDragOver,
    onClick: p.onBrowse,
  };
}

export function DropZone(props: DropZoneProps) {
  const { isDragging } = props;
  return (
    <button
      type="button"
      data-testid="drop-zone"
      data-dragging={isDragging}
      {...dragHandlers(props)}
      className={cn(
        "flex min-h-[200px] w-full flex-1 flex-col items-center justify-center gap-3 rounded-xl border-2 border-dashed transition-all",
        isDragging
          ? "scale-[1.01] border-primary bg-primary/10"
          : "border-border hover:border-muted-foreground hover:bg-accent/50",
      )}
    >
      <div className={cn("rounded-full p-4", isDragging ? "bg-primary/20" : "bg-secondary")}>
        <Upload className={cn("size-8", isDragging ? "text-primary" : "text-muted-foreground")} />
      </div>
      <div className="flex flex-col items-center gap-1">
        <p className="text-sm font-medium">
          {isDragging ? "Drop files here" : "Drag & drop LAZ/LAS files"}
        </p>
        <p className="text-xs text-muted-foreground">or click to browse</p>
      </div>
      <div className="flex items-center gap-1.5 text-xs text-muted-foreground">
        <FolderOpen className="size-3.5" />
        <span>Supports .laz and .las files</span>
      </div>
    </button>
  );
}

export function CompactDropZone(props: DropZoneProps) {
  const { isDragging } = props;
  return (
    <button
      type="button"
      data-testid="compact-drop-zone"
      data-dragging={isDragging}
      {...dragHandlers(props)}
      className={cn(
        "flex w-full shrink-0 items-center justify-center gap-2 rounded-lg border border-dashed px-3 py-2 text-xs text-muted-foreground transition-colors",
        isDragging
          ? "border-primary bg-primary/10"
          : "border-border hover:border-muted-foreground hover:bg-accent/50",
      )}
    >
      <Upload className="size-3.5" />
      <span>Drop more files or click to browse</span>
    </button>
  );
}
