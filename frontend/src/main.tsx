import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { AppShell } from "@/components/AppShell";
import { installDragRegion } from "@/lib/shell";
import "./index.css";

installDragRegion();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppShell />
  </StrictMode>,
);
