import { cleanup, fireEvent } from "@testing-library/react";

import {
  answerValidations,
  browse,
  convertButton,
  fileValidation,
  renderPage,
  row,
  rows,
} from "./helpers";

afterEach(() => {
  cleanup();
  delete window.__KELVORA__;
});

// Texts as the back end words them for a file cut short or damaged.
const cut =
  "Input file is truncated or damaged: 4,996 of 10,000 points could be read " +
  "(the file ends inside its point data)";
const damaged =
  "Input file is truncated or damaged: 950,440 of 1,000,000 points could be read " +
  "(corrupt LAZ chunk data)";

describe("truncated or damaged inputs", () => {
  it("shows a file its validation finds cut short as an error row that is never converted", async () => {
    const shell = renderPage();
    await browse(shell, ["/d/cut.las", "/d/damaged.laz"]);
    await answerValidations(shell, [
      fileValidation({ valid: false, pointCount: 10000, message: cut }),
      fileValidation({ pointCount: 1000000 }),
    ]);
    expect(row("cut.las").dataset.status).toBe("error");
    expect(row("cut.las").querySelector("p")?.textContent).toBe(cut);

    // Damage inside a chunk shows only when the conversion reads it: an error, not "done".
    fireEvent.click(convertButton());
    const open = shell.open("convert_file");
    expect(open.map((c) => c.args.inputPath)).toEqual(["/d/damaged.laz"]);
    await open[0].reject(damaged);
    expect(rows().map((r) => [r.dataset.status, r.querySelector("p")?.textContent])).toEqual([
      ["error", cut],
      ["error", damaged],
    ]);
    expect(shell.callsOf("convert_file")).toHaveLength(1);
  });
});
