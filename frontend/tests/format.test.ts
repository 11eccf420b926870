import { formatBytes, formatCount } from "@/lib/format";

describe("formatBytes", () => {
  it.each([
    [0, "\u2014"],
    [1, "1 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1048575, "1024.0 KB"],
    [1048576, "1.0 MB"],
    [1073741823, "1024.0 MB"],
    [1073741824, "1.00 GB"],
    [5 * 1073741824 + 536870912, "5.50 GB"],
  ])("%d gives %s", (n, text) => {
    expect(formatBytes(n)).toBe(text);
  });
});

describe("formatCount", () => {
  it.each([
    [0, "\u2014"],
    [7, "7"],
    [999, "999"],
    [1000, "1.0K"],
    [1250, "1.3K"],
    [999950, "1000.0K"],
    [1000000, "1.00M"],
    [12345678, "12.35M"],
  ])("%d gives %s", (n, text) => {
    expect(formatCount(n)).toBe(text);
  });
});
