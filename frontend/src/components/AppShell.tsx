import { DRAG_REGION_ATTRIBUTE } from "@/lib/shell";
import { ConverterView } from "./ConverterView";

export function AppShell() {
  const dragRegion = { [DRAG_REGION_ATTRIBUTE]: "" };
  return (
    <div className="flex h-full flex-col bg-background text-foreground">
      <header
        {...dragRegion}
        className="flex shrink-0 items-center justify-between border-b border-border px-4 py-2"
      >
        <span className="text-sm font-semibold">Kelvora Desktop</span>
        <span className="text-[10px] text-muted-foreground">v0.1</span>
      </header>
      <ConverterView />
    </div>
  );
}
