import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";

import { AppShell } from "@/components/AppShell";
import type { FileValidation } from "@/converter/types";
import type { FakeShell } from "./fakeShell";
import {
  addValidated,
  answerValidations,
  browse,
  convertButton,
  field,
  fileValidation,
  flush,
  openCrsPanel,
  renderPage,
  row,
  rows,
  type,
} from "./helpers";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.__KELVORA__;
});

const rowNames = () => rows().map((r) => r.querySelector("[data-testid=file-name]")?.textContent);

describe("adding files", () => {
  it("keeps LAS/LAZ paths in any case, drops others, and validates one at a time", async () => {
    const shell = renderPage();
    await browse(shell, ["/data/A.LAS", "C:\\scans\\b.laz", "/data/notes.txt"]);

    expect(rowNames()).toEqual(["A.LAS", "b.laz"]);
    expect(rows().map((r) => r.dataset.status)).toEqual(["validating", "validating"]);
    expect(shell.callsOf("dialog.open")[0].args).toEqual({
      options: { multiple: true, filters: [{ name: "Point Cloud", extensions: ["laz", "las"] }] },
    });
    // The second file waits for the first answer.
    expect(shell.callsOf("validate_file").map((c) => c.args)).toEqual([{ path: "/data/A.LAS" }]);
    await answerValidations(shell, [fileValidation({ fileSize: 1536, pointCount: 7 })]);
    expect(shell.callsOf("validate_file").map((c) => c.args)).toEqual([
      { path: "/data/A.LAS" },
      { path: "C:\\scans\\b.laz" },
    ]);
    expect(row("A.LAS").dataset.status).toBe("pending");
    expect(within(row("A.LAS")).getByText("1.5 KB")).toBeInTheDocument();
    // Not yet validated: no size shown.
    expect(within(row("b.laz")).queryByText(/B$/)).toBeNull();
  });

  it.each<{
    name: string;
    answer: FileValidation | { reject: string };
    status: string;
    text: string | null;
  }>([
    {
      name: "a COPC file is an error whatever the back end said",
      answer: fileValidation({ isCopc: true, message: "File is already in COPC format" }),
      status: "error",
      text: "Already a COPC file",
    },
    {
      name: "a file without CRS keeps the warning and is pending",
      answer: fileValidation({
        message: "Warning: No CRS information found. Output may not display correctly.",
      }),
      status: "pending",
      text: "Warning: No CRS information found. Output may not display correctly.",
    },
    {
      name: "a valid file without message is pending with no result line",
      answer: fileValidation(),
      status: "pending",
      text: null,
    },
    {
      name: "valid false is an error",
      answer: fileValidation({ valid: false, message: "odd" }),
      status: "error",
      text: "odd",
    },
    {
      name: "a rejection shows its text as the error",
      answer: { reject: "Invalid file: bad signature" },
      status: "error",
      text: "Invalid file: bad signature",
    },
  ])("$name", async ({ answer, status, text }) => {
    const shell = renderPage();
    await browse(shell, ["/d/one.las", "/d/two.las"]);
    await answerValidations(shell, [answer, fileValidation()]);
    const r = row("one.las");
    expect(r.dataset.status).toBe(status);
    const resultLine = r.querySelector("p");
    expect(resultLine?.textContent ?? null).toBe(text);
    // The next file of the batch is validated as usual.
    expect(row("two.las").dataset.status).toBe("pending");
  });

  it("adds nothing for a listed path, adds a removed one again, and keeps one of a repeated path", async () => {
    const shell = renderPage();
    await addValidated(shell, ["/d/a.las"]);
    await browse(shell, ["/d/a.las", "/d/b.las", "/d/b.las"]);
    expect(rowNames()).toEqual(["a.las", "b.las"]);
    await answerValidations(shell, [fileValidation()]);

    fireEvent.click(within(row("a.las")).getByRole("button", { name: "Remove" }));
    expect(rowNames()).toEqual(["b.las"]);
    await browse(shell, ["/d/a.las"]);
    expect(rowNames()).toEqual(["b.las", "a.las"]);
  });

  it("ignores a closed or failed dialog", async () => {
    const shell = renderPage();
    await browse(shell, null);
    fireEvent.click(screen.getByTestId("drop-zone"));
    await shell.open("dialog.open")[0].reject("dialog failed");
    expect(rows()).toHaveLength(0);
    expect(shell.callsOf("validate_file")).toHaveLength(0);
  });

  it("does not bring back an entry cleared while it was validating", async () => {
    const shell = renderPage();
    await browse(shell, ["/d/a.las"]);
    fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    await answerValidations(shell, [fileValidation({ epsgCode: 2230 })]);
    expect(rows()).toHaveLength(0);
    openCrsPanel();
    expect(field("Override CRS").value).toBe("");
  });

  it("sends cancel_conversion for a validating row and changes nothing else", async () => {
    const shell = renderPage();
    await browse(shell, ["/d/a.las"]);
    fireEvent.click(within(row("a.las")).getByRole("button", { name: "Cancel" }));
    const cancel = shell.open("cancel_conversion");
    expect(cancel.map((c) => c.args)).toEqual([{ inputPath: "/d/a.las" }]);
    await cancel[0].reject("Failed to set cancel flag");
    expect(row("a.las").dataset.status).toBe("validating");
    expect(row("a.las").querySelector("p")).toBeNull();
    await answerValidations(shell, [fileValidation()]);
    expect(row("a.las").dataset.status).toBe("pending");
  });
});

describe("Override CRS auto-fill", () => {
  it("takes the last code of the first adding and never fills again", async () => {
    vi.useFakeTimers();
    const shell = renderPage();
    await browse(shell, ["/d/1.las", "/d/2.las", "/d/3.las"]);
    await answerValidations(shell, [
      fileValidation({ epsgCode: 2230 }),
      fileValidation({ epsgCode: null }),
      fileValidation({ epsgCode: 6440 }),
    ]);
    openCrsPanel();
    expect(field("Override CRS").value).toBe("6440");
    expect(screen.getByText("auto-detected")).toBeInTheDocument();
    await act(async () => vi.advanceTimersByTime(300));
    // The restarted timer asks only for the final code.
    expect(shell.callsOf("validate_epsg").map((c) => c.args)).toEqual([{ code: 6440 }]);

    await browse(shell, ["/d/4.las"]);
    await answerValidations(shell, [fileValidation({ epsgCode: 2231 })]);
    expect(field("Override CRS").value).toBe("6440");

    // Typing removes the chip; emptying the field does not re-arm the auto-fill.
    type("Override CRS", "");
    expect(screen.queryByText("auto-detected")).toBeNull();
    await browse(shell, ["/d/5.las"]);
    await answerValidations(shell, [fileValidation({ epsgCode: 2232 })]);
    expect(field("Override CRS").value).toBe("");
  });

  it("ignores code 0 and leaves a typed field alone", async () => {
    const shell = renderPage();
    await addValidated(shell, ["/d/zero.las"], [fileValidation({ epsgCode: 0 })]);
    openCrsPanel();
    expect(field("Override CRS").value).toBe("");
    type("Override CRS", "32611");
    await addValidated(shell, ["/d/b.las"], [fileValidation({ epsgCode: 2230 })]);
    expect(field("Override CRS").value).toBe("32611");
  });
});

describe("EPSG fields", () => {
  let shell: FakeShell;
  beforeEach(() => {
    vi.useFakeTimers();
    shell = renderPage();
    openCrsPanel();
  });

  it("keeps digits only and validates 300 ms after the last change", async () => {
    type("Reproject to (optional)", "4a3");
    expect(field("Reproject to (optional)").value).toBe("43");
    await act(async () => vi.advanceTimersByTime(299));
    type("Reproject to (optional)", "432");
    await act(async () => vi.advanceTimersByTime(299));
    type("Reproject to (optional)", "4326");
    await act(async () => vi.advanceTimersByTime(299));
    expect(shell.callsOf("validate_epsg")).toHaveLength(0);
    await act(async () => vi.advanceTimersByTime(1));
    const calls = shell.open("validate_epsg");
    expect(calls.map((c) => c.args)).toEqual([{ code: 4326 }]);
    await calls[0].resolve({ valid: true, code: 4326, name: "WGS 84" });
    expect(screen.getByText("WGS 84")).toBeInTheDocument();
    expect(document.querySelector('[data-marker="valid"]')).not.toBeNull();
  });

  it.each([
    ["0", "invalid"],
    ["000", "invalid"],
    ["", "none"],
  ])("%j is judged at once without a call (%s)", async (text, judged) => {
    type("Vertical datum (optional)", "5703");
    await act(async () => vi.advanceTimersByTime(300));
    await shell.open("validate_epsg")[0].resolve({ valid: true, code: 5703, name: "NAVD88 height" });
    expect(screen.getByText("NAVD88 height")).toBeInTheDocument();

    type("Vertical datum (optional)", text);
    expect(screen.queryByText("NAVD88 height")).toBeNull();
    expect(screen.queryByText("Unknown EPSG code") !== null).toBe(judged === "invalid");
    await act(async () => vi.advanceTimersByTime(1000));
    expect(shell.callsOf("validate_epsg")).toHaveLength(1);
  });

  it("shows a rejection or an unknown code as invalid", async () => {
    type("Override CRS", "70000");
    await act(async () => vi.advanceTimersByTime(300));
    await shell.open("validate_epsg")[0].reject("invalid args `code` for command `validate_epsg`");
    expect(screen.getByText("Unknown EPSG code")).toBeInTheDocument();
    type("Override CRS", "1234");
    await act(async () => vi.advanceTimersByTime(300));
    await shell.open("validate_epsg")[0].resolve({ valid: false, code: 1234, name: null });
    expect(screen.getByText("Unknown EPSG code")).toBeInTheDocument();
    expect(document.querySelector('[data-marker="invalid"]')).not.toBeNull();
  });

  it("drops an answer for an older text of the field", async () => {
    type("Reproject to (optional)", "4326");
    await act(async () => vi.advanceTimersByTime(300));
    type("Reproject to (optional)", "3857");
    await act(async () => vi.advanceTimersByTime(300));
    const [older, newer] = shell.open("validate_epsg");
    await newer.resolve({ valid: true, code: 3857, name: "WGS 84 / Pseudo-Mercator" });
    await older.resolve({ valid: false, code: 4326, name: null });
    expect(screen.getByText("WGS 84 / Pseudo-Mercator")).toBeInTheDocument();
    expect(screen.queryByText("Unknown EPSG code")).toBeNull();
  });

  it("keeps separate timers per field", async () => {
    type("Override CRS", "2230");
    await act(async () => vi.advanceTimersByTime(200));
    type("Vertical datum (optional)", "5703");
    await act(async () => vi.advanceTimersByTime(100));
    expect(shell.callsOf("validate_epsg").map((c) => c.args)).toEqual([{ code: 2230 }]);
    await act(async () => vi.advanceTimersByTime(200));
    expect(shell.callsOf("validate_epsg").map((c) => c.args)).toEqual([
      { code: 2230 },
      { code: 5703 },
    ]);
  });
});

describe("convert button", () => {
  async function validateField(shell: FakeShell, label: string, text: string, valid: boolean) {
    vi.useFakeTimers();
    type(label, text);
    await act(async () => vi.advanceTimersByTime(300));
    await shell.open("validate_epsg")[0].resolve({ valid, code: Number(text), name: valid ? "N" : null });
    vi.useRealTimers();
  }

  it("counts pending entries in its label", async () => {
    const shell = renderPage();
    await addValidated(shell, ["/d/a.las"]);
    expect(convertButton()).toHaveTextContent(/^Convert 1 file$/);
    await addValidated(shell, ["/d/b.las", "/d/c.las"], [
      fileValidation(),
      fileValidation({ isCopc: true }),
    ]);
    expect(convertButton()).toHaveTextContent(/^Convert 2 files$/);
    expect(convertButton()).toBeEnabled();
  });

  it("is disabled without pending entries", async () => {
    const shell = renderPage();
    await addValidated(shell, ["/d/a.las"], [fileValidation({ isCopc: true })]);
    expect(convertButton()).toHaveTextContent("Convert 0 files");
    expect(convertButton()).toBeDisabled();
  });

  it("needs Override CRS for a valid reprojection, before its validation answers", async () => {
    const shell = renderPage();
    await addValidated(shell, ["/d/a.las"]);
    openCrsPanel();
    await validateField(shell, "Reproject to (optional)", "3857", true);
    expect(convertButton()).toHaveTextContent("Convert & Reproject 1 file");
    expect(convertButton()).toBeDisabled();
    type("Override CRS", "2230");
    expect(convertButton()).toBeEnabled();
  });

  it.each(["Override CRS", "Reproject to (optional)", "Vertical datum (optional)"])(
    "is disabled while %s is invalid",
    async (label) => {
      const shell = renderPage();
      await addValidated(shell, ["/d/a.las"]);
      openCrsPanel();
      type("Override CRS", "2230");
      await validateField(shell, label, "9999", false);
      expect(convertButton()).toBeDisabled();
      type(label, "");
      expect(convertButton()).toBeEnabled();
    },
  );
});

describe("converting", () => {
  async function pageWithPending(paths: string[]): Promise<FakeShell> {
    const shell = renderPage();
    await addValidated(shell, paths);
    return shell;
  }

  it.each<{ name: string; fields: Record<string, string>; crs: unknown }>([
    { name: "all fields empty", fields: {}, crs: null },
    {
      name: "only the vertical datum",
      fields: { "Vertical datum (optional)": "5703" },
      crs: { sourceEpsg: null, targetEpsg: null, verticalEpsg: 5703 },
    },
    {
      name: "all three fields",
      fields: {
        "Override CRS": "2230",
        "Reproject to (optional)": "0032611",
        "Vertical datum (optional)": "5703",
      },
      crs: { sourceEpsg: 2230, targetEpsg: 32611, verticalEpsg: 5703 },
    },
  ])("sends crs for $name", async ({ fields, crs }) => {
    const shell = await pageWithPending(["/d/a.las"]);
    openCrsPanel();
    for (const [label, text] of Object.entries(fields)) type(label, text);
    fireEvent.click(convertButton());
    expect(shell.callsOf("convert_file").map((c) => c.args)).toEqual([
      { inputPath: "/d/a.las", outputPath: null, crs },
    ]);
  });

  // Each file's validation answer as [epsgCode, hasCrs]; hasCrs undefined leaves the key out.
  it.each<{
    name: string;
    files: Array<[number | null, unknown]>;
    filled: string;
    typed: Record<string, string>;
    crs: unknown[];
  }>([
    {
      name: "nothing typed: each file keeps its own CRS",
      files: [
        [26916, true],
        [32617, true],
      ],
      filled: "32617",
      typed: {},
      crs: [null, null],
    },
    {
      name: "nothing typed: a file with a CRS but no code keeps its CRS too",
      files: [
        [null, true],
        [26916, true],
      ],
      filled: "26916",
      typed: {},
      crs: [null, null],
    },
    {
      name: "only a target typed: each file is reprojected from its own CRS",
      files: [
        [26916, true],
        [32617, true],
        [null, true],
      ],
      filled: "32617",
      typed: { "Reproject to (optional)": "4326" },
      crs: [
        { sourceEpsg: null, targetEpsg: 4326, verticalEpsg: null },
        { sourceEpsg: null, targetEpsg: 4326, verticalEpsg: null },
        { sourceEpsg: null, targetEpsg: 4326, verticalEpsg: null },
      ],
    },
    {
      name: "only files with neither a CRS nor a code (none or 0) take the filled-in code",
      files: [
        [null, false],
        [26916, true],
        [0, false],
        [null, true],
      ],
      filled: "26916",
      typed: { "Vertical datum (optional)": "5703" },
      crs: [
        { sourceEpsg: 26916, targetEpsg: null, verticalEpsg: 5703 },
        { sourceEpsg: null, targetEpsg: null, verticalEpsg: 5703 },
        { sourceEpsg: 26916, targetEpsg: null, verticalEpsg: 5703 },
        { sourceEpsg: null, targetEpsg: null, verticalEpsg: 5703 },
      ],
    },
    {
      name: "a missing or non-boolean hasCrs counts as no CRS",
      files: [
        [null, undefined],
        [26916, true],
        [null, "true"],
        [null, 1],
      ],
      filled: "26916",
      typed: {},
      crs: [
        { sourceEpsg: 26916, targetEpsg: null, verticalEpsg: null },
        null,
        { sourceEpsg: 26916, targetEpsg: null, verticalEpsg: null },
        { sourceEpsg: 26916, targetEpsg: null, verticalEpsg: null },
      ],
    },
    {
      name: "a typed code overrides every file",
      files: [
        [26916, true],
        [32617, true],
        [null, false],
        [null, true],
      ],
      filled: "32617",
      typed: { "Override CRS": "26916", "Reproject to (optional)": "4326" },
      crs: [
        { sourceEpsg: 26916, targetEpsg: 4326, verticalEpsg: null },
        { sourceEpsg: 26916, targetEpsg: 4326, verticalEpsg: null },
        { sourceEpsg: 26916, targetEpsg: 4326, verticalEpsg: null },
        { sourceEpsg: 26916, targetEpsg: 4326, verticalEpsg: null },
      ],
    },
  ])("filled-in source code and own CRSs, $name", async ({ files, filled, typed, crs }) => {
    const paths = files.map((_, i) => `/d/tile${i}.las`);
    const answers = files.map(([epsgCode, hasCrs]) => {
      const answer: Record<string, unknown> = { ...fileValidation({ epsgCode }), hasCrs };
      if (hasCrs === undefined) delete answer.hasCrs;
      return answer as unknown as FileValidation;
    });
    const shell = renderPage();
    await addValidated(shell, paths, answers);
    openCrsPanel();
    expect(field("Override CRS").value).toBe(filled);
    for (const [label, text] of Object.entries(typed)) type(label, text);
    fireEvent.click(convertButton());
    for (const path of paths) {
      const open = shell.open("convert_file");
      expect(open.map((c) => c.args.inputPath)).toEqual([path]);
      await open[0].resolve(path.replace(".las", ".copc.laz"));
    }
    expect(shell.callsOf("convert_file").map((c) => c.args.crs)).toEqual(crs);
  });

  it("converts pending entries one at a time in list order, the batch going on after failures", async () => {
    const paths = ["/d/a.las", "/d/b.las", "/d/c.las", "/d/d.las", "/d/e.las"];
    const shell = await pageWithPending(paths);
    fireEvent.click(convertButton());
    expect(convertButton()).toHaveTextContent(/^Converting\.\.\.$/);
    expect(convertButton()).toBeDisabled();
    expect(screen.getByRole("button", { name: "Clear" })).toBeDisabled();
    expect(row("a.las").dataset.status).toBe("converting");
    expect(row("b.las").dataset.status).toBe("pending");

    const answers: Array<(c: ReturnType<FakeShell["open"]>[number]) => Promise<void>> = [
      (c) => c.reject("Conversion cancelled"),
      (c) => c.reject("Conversion thread panicked"),
      (c) => c.reject("Failed: input was cancelled by the user"),
      (c) => c.reject("Failed to set cancel flag"),
      (c) => c.resolve("/d/e.copc.laz"),
    ];
    for (const [i, answer] of answers.entries()) {
      const open = shell.open("convert_file");
      expect(open).toHaveLength(1);
      expect(open[0].args.inputPath).toBe(paths[i]);
      await answer(open[0]);
    }

    expect(rows().map((r) => [r.dataset.status, r.querySelector("p")?.textContent])).toEqual([
      ["cancelled", "Cancelled"],
      ["error", "Conversion thread panicked"],
      ["cancelled", "Cancelled"],
      ["error", "Failed to set cancel flag"],
      ["done", "Saved to /d/e.copc.laz"],
    ]);
    expect(convertButton()).toHaveTextContent("Convert 0 files");
    expect(screen.getByRole("button", { name: "Clear" })).toBeEnabled();
    // Finished rows are not converted again.
    expect(shell.callsOf("convert_file")).toHaveLength(5);
  });

  it("leaves entries added during a batch for the next one", async () => {
    const shell = await pageWithPending(["/d/a.las"]);
    fireEvent.click(convertButton());
    await addValidated(shell, ["/d/late.las"]);
    await shell.open("convert_file")[0].resolve("/d/a.copc.laz");
    expect(shell.callsOf("convert_file")).toHaveLength(1);
    expect(row("late.las").dataset.status).toBe("pending");
    expect(convertButton()).toHaveTextContent("Convert 1 file");
  });

  it("applies progress events to the row of their file", async () => {
    const shell = await pageWithPending(["/d/a.las", "/d/b.las"]);
    fireEvent.click(convertButton());
    const r = () => row("a.las");
    const progress = (p: object) =>
      shell.emit("conversion-progress", {
        file: "/d/a.las",
        percent: 0,
        pointsProcessed: 0,
        totalPoints: 0,
        status: "converting",
        message: null,
        ...p,
      });

    // Nothing yet: the generic text.
    expect(within(r()).getByText("Processing...")).toBeInTheDocument();
    expect(within(r()).getByText("0%")).toBeInTheDocument();

    await progress({ percent: 0, status: "reading", message: "Reading header" });
    expect(within(r()).getByText("Reading header")).toBeInTheDocument();

    // totalPoints 0 keeps the count from the validation (1200).
    await progress({ percent: 40, pointsProcessed: 480, totalPoints: 0, message: "Writing" });
    expect(within(r()).getByText("480 / 1.2K points")).toBeInTheDocument();
    expect(within(r()).getByText("40%")).toBeInTheDocument();
    expect(within(r()).getByRole("progressbar")).toHaveStyle({ width: "40%" });

    await progress({ percent: 50, pointsProcessed: 1500000, totalPoints: 3000000 });
    expect(within(r()).getByText("1.50M / 3.00M points")).toBeInTheDocument();

    // An event for a file not listed changes nothing.
    await shell.emit("conversion-progress", {
      file: "/d/other.las",
      percent: 100,
      pointsProcessed: 1,
      totalPoints: 1,
      status: "done",
      message: "Conversion complete",
    });
    expect(r().dataset.status).toBe("converting");

    // The final event before the command's answer: done, without a "Saved to" line.
    await progress({ percent: 100, status: "done", message: "Conversion complete" });
    expect(r().dataset.status).toBe("done");
    expect(r().querySelector('[data-status-icon="done"]')).not.toBeNull();
    expect(within(r()).queryByText(/Saved to/)).toBeNull();
    await shell.open("convert_file")[0].resolve("/d/a.copc.laz");
    expect(within(r()).getByText("Saved to /d/a.copc.laz")).toBeInTheDocument();

    // Final events of other kinds.
    await shell.emit("conversion-progress", {
      file: "/d/b.las",
      percent: 3,
      pointsProcessed: 0,
      totalPoints: 0,
      status: "error",
      message: "Disk full",
    });
    expect(row("b.las").dataset.status).toBe("error");
    expect(within(row("b.las")).getByText("Disk full")).toBeInTheDocument();
    await shell.emit("conversion-progress", {
      file: "/d/b.las",
      percent: 3,
      pointsProcessed: 0,
      totalPoints: 0,
      status: "cancelled",
      message: "Conversion cancelled",
    });
    expect(within(row("b.las")).getByText("Cancelled")).toBeInTheDocument();
  });

  it("cancels a converting row through the back end only", async () => {
    const shell = await pageWithPending(["/d/a.las"]);
    fireEvent.click(convertButton());
    fireEvent.click(within(row("a.las")).getByRole("button", { name: "Cancel" }));
    expect(shell.callsOf("cancel_conversion").map((c) => c.args)).toEqual([
      { inputPath: "/d/a.las" },
    ]);
    expect(row("a.las").dataset.status).toBe("converting");
    await shell.open("convert_file")[0].reject("Conversion cancelled");
    expect(row("a.las").dataset.status).toBe("cancelled");
  });

  it("does not convert an entry removed before its turn", async () => {
    const shell = await pageWithPending(["/d/a.las", "/d/b.las", "/d/c.las"]);
    fireEvent.click(convertButton());
    fireEvent.click(within(row("b.las")).getByRole("button", { name: "Remove" }));
    await shell.open("convert_file")[0].resolve("/d/a.copc.laz");
    expect(shell.callsOf("convert_file").map((c) => c.args.inputPath)).toEqual([
      "/d/a.las",
      "/d/c.las",
    ]);
  });

  it("clears every entry that is not converting", async () => {
    const shell = await pageWithPending(["/d/a.las", "/d/b.las"]);
    fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    expect(rows()).toHaveLength(0);
    expect(screen.getByTestId("drop-zone")).toBeInTheDocument();
    expect(shell.callsOf("convert_file")).toHaveLength(0);
  });
});

describe("dragging and dropping", () => {
  it("counts enter and leave events and ends the drag on a drop", async () => {
    renderPage();
    const zone = screen.getByTestId("drop-zone");
    fireEvent.dragEnter(zone);
    fireEvent.dragEnter(zone);
    expect(screen.getByText("Drop files here")).toBeInTheDocument();
    fireEvent.dragLeave(zone);
    expect(screen.getByText("Drop files here")).toBeInTheDocument();
    fireEvent.dragLeave(zone);
    fireEvent.dragLeave(zone);
    expect(screen.getByText("Drag & drop LAZ/LAS files")).toBeInTheDocument();
    // The depth never goes below 0: one enter is enough again.
    fireEvent.dragEnter(zone);
    expect(screen.getByText("Drop files here")).toBeInTheDocument();
    // The web view's own drop carries no paths: nothing is added.
    fireEvent.drop(zone, { dataTransfer: { files: [new File(["x"], "a.las")] } });
    expect(screen.getByText("Drag & drop LAZ/LAS files")).toBeInTheDocument();
    expect(rows()).toHaveLength(0);
  });

  it("adds the paths the shell reports for a native drop", async () => {
    const shell = renderPage();
    fireEvent.dragEnter(screen.getByTestId("drop-zone"));
    await shell.emit("kelvora://file-drop", { paths: ["/d/x.laz", "/d/readme.md"] });
    expect(rowNames()).toEqual(["x.laz"]);
    expect(shell.callsOf("validate_file").map((c) => c.args)).toEqual([{ path: "/d/x.laz" }]);
    expect(screen.getByTestId("compact-drop-zone")).toHaveAttribute("data-dragging", "false");
  });
});

describe("page frame", () => {
  it("shows the header, starts empty and ends its subscriptions when torn down", async () => {
    const shell = renderPage();
    await flush();
    const header = screen.getByText("Kelvora Desktop").closest("header");
    expect(header).toHaveAttribute("data-drag-region");
    expect(within(header!).getByText("v0.1")).toBeInTheDocument();
    expect(screen.getByText("or click to browse")).toBeInTheDocument();
    expect(screen.getByText("Supports .laz and .las files")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Clear" })).toBeNull();
    expect(shell.listenerCount("conversion-progress")).toBe(1);
    cleanup();
    expect(shell.listenerCount("conversion-progress")).toBe(0);
    expect(shell.listenerCount("kelvora://file-drop")).toBe(0);
  });

  it("renders and stays usable without the shell's bridge", async () => {
    render(<AppShell />);
    fireEvent.click(screen.getByTestId("drop-zone"));
    await flush();
    expect(rows()).toHaveLength(0);
  });

  it("draws the CRS panel texts and its closed summary", async () => {
    renderPage();
    const header = () => screen.getByRole("button", { name: /CRS Settings/ });
    expect(header()).toHaveTextContent(/^CRS Settings$/);
    openCrsPanel();
    expect(
      screen.getByText(
        "Corrects the file's CRS metadata without changing coordinates. Use when the file has the wrong or missing EPSG code.",
      ),
    ).toBeInTheDocument();
    expect(
      screen.getByText(
        "Vertical datum tags metadata only (no Z transform). Reproject transforms coordinates to a different CRS.",
      ),
    ).toBeInTheDocument();
    expect(field("Override CRS")).toHaveAttribute("placeholder", "e.g. 2230");
    expect(field("Reproject to (optional)")).toHaveAttribute("placeholder", "Leave empty to skip");
    expect(field("Vertical datum (optional)")).toHaveAttribute("placeholder", "e.g. 5703");
    expect(field("Vertical datum (optional)")).toHaveAttribute("inputmode", "numeric");

    type("Vertical datum (optional)", "5703");
    expect(header()).toHaveTextContent(/^CRS Settings$/);
    openCrsPanel();
    expect(header()).toHaveTextContent(/^CRS SettingsVertical: 5703$/);
    openCrsPanel();
    type("Reproject to (optional)", "3857");
    expect(
      screen.getByText(
        "Reprojection enabled \u2014 coordinates will be transformed from EPSG:? to EPSG:3857.",
      ),
    ).toBeInTheDocument();
    type("Override CRS", "2230");
    openCrsPanel();
    expect(header()).toHaveTextContent(
      /^CRS SettingsOverride: 2230 · Reproject to: 3857 · Vertical: 5703$/,
    );
  });
});

describe("window drag region", () => {
  it.each<{ name: string; act: (h: HTMLElement) => void; calls: string[] }>([
    {
      name: "a press and a move of a few pixels moves the window",
      act: (h) => {
        fireEvent.mouseDown(h, { button: 0, detail: 1, clientX: 10, clientY: 10 });
        fireEvent.mouseMove(h, { buttons: 1, clientX: 11, clientY: 11 });
        fireEvent.mouseMove(h, { buttons: 1, clientX: 14, clientY: 10 });
        fireEvent.mouseMove(h, { buttons: 1, clientX: 30, clientY: 10 });
      },
      calls: ["window.start_dragging"],
    },
    {
      name: "a click without moving does nothing",
      act: (h) => {
        fireEvent.mouseDown(h, { button: 0, detail: 1, clientX: 10, clientY: 10 });
        fireEvent.mouseUp(h, { button: 0 });
        fireEvent.mouseMove(h, { buttons: 0, clientX: 40, clientY: 10 });
      },
      calls: [],
    },
    {
      name: "a double click toggles maximize",
      act: (h) => {
        fireEvent.mouseDown(h, { button: 0, detail: 1 });
        fireEvent.mouseUp(h, { button: 0 });
        fireEvent.mouseDown(h, { button: 0, detail: 2 });
      },
      calls: ["window.toggle_maximize"],
    },
  ])("$name", async ({ act: perform, calls }) => {
    const { installDragRegion } = await import("@/lib/shell");
    const shell = renderPage();
    const remove = installDragRegion();
    perform(screen.getByText("Kelvora Desktop").closest("header")!);
    remove();
    expect(shell.calls.map((c) => c.cmd).filter((c) => c.startsWith("window."))).toEqual(
      calls,
    );
  });

  it("ignores presses outside the header", async () => {
    const { installDragRegion } = await import("@/lib/shell");
    const shell = renderPage();
    const remove = installDragRegion();
    const zone = screen.getByTestId("drop-zone");
    fireEvent.mouseDown(zone, { button: 0, detail: 2, clientX: 0, clientY: 0 });
    fireEvent.mouseMove(zone, { buttons: 1, clientX: 50, clientY: 0 });
    remove();
    expect(shell.calls.filter((c) => c.cmd.startsWith("window."))).toHaveLength(0);
  });
});

describe("file rows", () => {
  it("show no size for a file that could not be read", async () => {
    const shell = renderPage();
    await addValidated(shell, ["/d/a.las"], [fileValidation({ fileSize: 0 })]);
    expect(within(row("a.las")).queryByText("\u2014")).toBeNull();
    expect(within(row("a.las")).getByRole("button", { name: "Remove" })).toHaveAttribute(
      "title",
      "Remove",
    );
  });
});
