import { ChevronDown, ChevronUp } from "lucide-react";

import type { FieldValidation } from "@/converter/types";
import { cn } from "@/lib/utils";
import { EpsgField } from "./EpsgField";

export interface CrsSettingsPanelProps {
  sourceEpsg: string;
  targetEpsg: string;
  verticalEpsg: string;
  onSourceChange: (value: string) => void;
  onTargetChange: (value: string) => void;
  onVerticalChange: (value: string) => void;
  sourceValidation: FieldValidation;
  targetValidation: FieldValidation;
  verticalValidation: FieldValidation;
  sourceTag?: string;
  expanded: boolean;
  onToggleExpanded: () => void;
}

function summaryOf(source: string, target: string, vertical: string): string {
  const parts: string[] = [];
  if (source) parts.push(`Override: ${source}`);
  if (target) parts.push(`Reproject to: ${target}`);
  if (vertical) parts.push(`Vertical: ${vertical}`);
  return parts.join(" \u00b7 ");
}

export function CrsSettingsPanel(props: CrsSettingsPanelProps) {
  const { sourceEpsg, targetEpsg, verticalEpsg, expanded } = props;
  const summary = expanded ? "" : summaryOf(sourceEpsg, targetEpsg, verticalEpsg);
  return (
    <section className="rounded-lg border border-border bg-card">
      <button
        type="button"
        aria-expanded={expanded}
        onClick={props.onToggleExpanded}
        className={cn(
          "flex w-full items-center justify-between gap-2 rounded-lg px-3 py-2 text-xs hover:bg-accent",
          expanded && "rounded-b-none",
        )}
      >
        <span className="min-w-0 truncate text-left">
          <span className="font-medium">CRS Settings</span>
          {summary && <span className="ml-2 font-normal text-muted-foreground">{summary}</span>}
        </span>
        {expanded ? (
          <ChevronUp className="size-3.5 shrink-0 text-muted-foreground" />
        ) : (
          <ChevronDown className="size-3.5 shrink-0 text-muted-foreground" />
        )}
      </button>
      {expanded && (
        <div className="flex flex-col gap-3 px-3 pb-3">
          <EpsgField
            label="Override CRS"
            value={sourceEpsg}
            onChange={props.onSourceChange}
            validation={props.sourceValidation}
            placeholder="e.g. 2230"
            tag={props.sourceTag}
          />
          <p className="text-[10px] text-muted-foreground">
            Corrects the file's CRS metadata without changing coordinates. Use when the file has the
            wrong or missing EPSG code.
          </p>
          <div className="grid grid-cols-2 gap-3">
            <EpsgField
              label="Reproject to (optional)"
              value={targetEpsg}
              onChange={props.onTargetChange}
              validation={props.targetValidation}
              placeholder="Leave empty to skip"
            />
            <EpsgField
              label="Vertical datum (optional)"
              value={verticalEpsg}
              onChange={props.onVerticalChange}
              validation={props.verticalValidation}
              placeholder="e.g. 5703"
            />
          </div>
          {targetEpsg ? (
            <p className="text-[10px] text-yellow-500">
              {`Reprojection enabled \u2014 coordinates will be transformed from EPSG:${sourceEpsg || "?"} to EPSG:${targetEpsg}.`}
            </p>
          ) : (
            <p className="text-[10px] text-muted-foreground">
              Vertical datum tags metadata only (no Z transform). Reproject transforms coordinates to
              a different CRS.
            </p>
          )}
        </div>
      )}
    </section>
  );
}
