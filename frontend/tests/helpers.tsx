import { act, fireEvent, render, screen, within } from "@testing-library/react";

import { AppShell } from "@/components/AppShell";
import type { FileValidation } from "@/converter/types";
import { installFakeShell, type FakeShell } from "./fakeShell";

export function renderPage(): FakeShell {
  const shell = installFakeShell();
  render(<AppShell />);
  return shell;
}

export function fileValidation(overrides: Partial<FileValidation> = {}): FileValidation {
  return {
    valid: true,
    isCopc: false,
    hasCrs: false,
    epsgCode: null,
    fileSize: 2048,
    pointCount: 1200,
    message: null,
    ...overrides,
  };
}

function dropZone(): HTMLElement {
  return screen.queryByTestId("drop-zone") ?? screen.getByTestId("compact-drop-zone");
}

// Clicks the drop zone and answers the file dialog with the given paths.
export async function browse(shell: FakeShell, answer: string | string[] | null): Promise<void> {
  fireEvent.click(dropZone());
  const dialog = shell.open("dialog.open");
  expect(dialog).toHaveLength(1);
  await dialog[0].resolve(answer);
}

// Answers the outstanding validate_file calls one by one, in call order.
export async function answerValidations(
  shell: FakeShell,
  answers: Array<FileValidation | { reject: string }>,
): Promise<void> {
  for (const answer of answers) {
    const open = shell.open("validate_file");
    expect(open).toHaveLength(1);
    if ("reject" in answer) await open[0].reject(answer.reject);
    else await open[0].resolve(answer);
  }
}

export async function addValidated(
  shell: FakeShell,
  paths: string[],
  answers?: FileValidation[],
): Promise<void> {
  await browse(shell, paths);
  await answerValidations(shell, answers ?? paths.map(() => fileValidation()));
}

export function rows(): HTMLElement[] {
  return screen.queryAllByTestId("file-row");
}

export function row(name: string): HTMLElement {
  const found = rows().find((r) => within(r).queryByText(name) !== null);
  if (!found) throw new Error(`no row for ${name}`);
  return found;
}

export function convertButton(): HTMLButtonElement {
  return screen.getByRole("button", { name: /^Convert/ }) as HTMLButtonElement;
}

export function openCrsPanel(): void {
  fireEvent.click(screen.getByRole("button", { name: /CRS Settings/ }));
}

export function field(label: string): HTMLInputElement {
  return screen.getByLabelText(label) as HTMLInputElement;
}

export function type(label: string, text: string): void {
  fireEvent.change(field(label), { target: { value: text } });
}

export async function flush(): Promise<void> {
  await act(async () => {});
}
