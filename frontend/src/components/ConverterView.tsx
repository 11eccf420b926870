import { LoaderCircle } from "lucide-react";
import { useEffect, useState, useSyncExternalStore } from "react";

import { Button } from "@/components/ui/button";
import { convertLabel, isConvertDisabled, isFieldValid, pendingCount } from "@/converter/rules";
import { ConverterStore } from "@/converter/store";
import { CrsSettingsPanel } from "./CrsSettingsPanel";
import { CompactDropZone, DropZone } from "./DropZone";
import { FileRow } from "./FileRow";

export function ConverterView() {
  const [store] = useState(() => new ConverterStore());
  const state = useSyncExternalStore(store.subscribe, store.getState);
  useEffect(() => store.start(), [store]);

  const { entries, isConverting } = state;
  const reproject = isFieldValid(state.targetEpsg, state.targetValidation);
  const dropProps = {
    isDragging: state.isDragging,
    onDrop: store.onDrop,
    onDragEnter: store.onDragEnter,
    onDragLeave: store.onDragLeave,
    onDragOver: store.onDragOver,
    onBrowse: () => void store.browseFiles(),
  };

  return (
    <main className="flex min-h-0 flex-1 flex-col gap-3 p-4">
      <CrsSettingsPanel
        sourceEpsg={state.sourceEpsg}
        targetEpsg={state.targetEpsg}
        verticalEpsg={state.verticalEpsg}
        onSourceChange={(v) => store.setFieldText("source", v)}
        onTargetChange={(v) => store.setFieldText("target", v)}
        onVerticalChange={(v) => store.setFieldText("vertical", v)}
        sourceValidation={state.sourceValidation}
        targetValidation={state.targetValidation}
        verticalValidation={state.verticalValidation}
        sourceTag={state.sourceAutoDetected ? "auto-detected" : undefined}
        expanded={state.crsExpanded}
        onToggleExpanded={store.toggleCrsExpanded}
      />
      {entries.length === 0 ? (
        <DropZone {...dropProps} />
      ) : (
        <>
          <div className="flex min-h-0 flex-1 flex-col gap-3">
            <ul className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto">
              {entries.map((entry) => (
                <FileRow
                  key={entry.id}
                  entry={entry}
                  onRemove={store.removeEntry}
                  onCancel={store.cancelEntry}
                />
              ))}
            </ul>
            <CompactDropZone {...dropProps} />
          </div>
          <footer className="flex items-center justify-between border-t border-border pt-3">
            <Button
              type="button"
              variant="ghost"
              size="sm"
              disabled={isConverting}
              onClick={store.clearEntries}
            >
              Clear
            </Button>
            <Button
              type="button"
              size="sm"
              disabled={isConvertDisabled(state)}
              onClick={() => void store.convertPending()}
            >
              {isConverting ? (
                <>
                  <LoaderCircle className="size-3.5 animate-spin" />
                  Converting...
                </>
              ) : (
                convertLabel(pendingCount(entries), reproject)
              )}
            </Button>
          </footer>
        </>
      )}
    </main>
  );
}
