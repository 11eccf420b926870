import { Check, X } from "lucide-react";
import { useId } from "react";

import { isFieldInvalid, isFieldValid } from "@/converter/rules";
import type { FieldValidation } from "@/converter/types";
import { cn } from "@/lib/utils";

export interface EpsgFieldProps {
  label: string;
  value: string;
  onChange: (value: string) => void;
  validation: FieldValidation;
  placeholder?: string;
  tag?: string;
}

export function EpsgField({ label, value, onChange, validation, placeholder, tag }: EpsgFieldProps) {
  const valid = isFieldValid(value, validation);
  const invalid = isFieldInvalid(value, validation);
  const id = useId();
  return (
    <div className="flex flex-col gap-1">
      <div className="flex items-center gap-2">
        <label htmlFor={id} className="text-xs text-muted-foreground">{label}</label>
        {tag && (
          <span className="rounded-sm bg-secondary px-1.5 py-px text-[10px] text-muted-foreground">
            {tag}
          </span>
        )}
      </div>
      <div className="relative">
        <input
          type="text"
          inputMode="numeric"
          id={id}
          value={value}
          placeholder={placeholder ?? "EPSG code"}
          onChange={(e) => onChange(e.target.value)}
          className={cn(
            "h-8 w-full rounded-md border bg-background px-2.5 pr-8 text-xs outline-none transition-colors placeholder:text-muted-foreground/50 focus:border-primary",
            valid ? "border-emerald-500/50" : invalid ? "border-destructive/50" : "border-border",
          )}
        />
        {valid && (
          <Check
            data-marker="valid"
            className="pointer-events-none absolute top-1/2 right-2.5 size-3.5 -translate-y-1/2 text-emerald-500"
          />
        )}
        {invalid && (
          <X
            data-marker="invalid"
            className="pointer-events-none absolute top-1/2 right-2.5 size-3.5 -translate-y-1/2 text-destructive"
          />
        )}
      </div>
      {valid && validation?.name && (
        <p className="truncate text-[10px] text-emerald-500">{validation.name}</p>
      )}
      {invalid && <p className="text-[10px] text-destructive">Unknown EPSG code</p>}
    </div>
  );
}
