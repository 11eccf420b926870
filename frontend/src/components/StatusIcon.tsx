import { CircleCheck, CircleX, File, LoaderCircle } from "lucide-react";

import type { FileStatus } from "@/converter/types";

export function StatusIcon({ status }: { status: FileStatus }) {
  switch (status) {
    case "pending":
      return <File data-status-icon="pending" className="size-4 text-muted-foreground" />;
    case "validating":
    case "converting":
      return (
        <LoaderCircle data-status-icon={status} className="size-4 animate-spin text-primary" />
      );
    case "done":
      return <CircleCheck data-status-icon="done" className="size-4 text-emerald-500" />;
    case "error":
      return <CircleX data-status-icon="error" className="size-4 text-destructive" />;
    case "cancelled":
      return <CircleX data-status-icon="cancelled" className="size-4 text-yellow-500" />;
  }
}
