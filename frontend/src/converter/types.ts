export type FileStatus = "validating" | "pending" | "converting" | "done" | "error" | "cancelled";

export interface FileEntry {
  id: string;
  path: string;
  name: string;
  size: number;
  status: FileStatus;
  percent: number;
  pointsProcessed: number;
  totalPoints: number;
  message: string | null;
  outputPath?: string;
  // The file's own EPSG code from its validation; null when it declares none.
  epsgCode: number | null;
  // Whether its validation found a CRS of its own, with or without an EPSG
  // code; false until it answers.
  hasCrs: boolean;
}

// null: nothing to show for the field yet.
export type FieldValidation = { valid: boolean; name: string | null } | null;

// Answer of validate_file (only the keys the page uses).
export interface FileValidation {
  valid: boolean;
  isCopc: boolean;
  hasCrs: boolean;
  epsgCode: number | null;
  fileSize: number;
  pointCount: number;
  message: string | null;
}

// Answer of validate_epsg (only the keys the page uses).
export interface EpsgValidation {
  valid: boolean;
  name: string | null;
}

// Payload of the "conversion-progress" event.
export interface ConversionProgress {
  file: string;
  percent: number;
  pointsProcessed: number;
  totalPoints: number;
  status: string;
  message: string | null;
}

export interface CrsRequest {
  sourceEpsg: number | null;
  targetEpsg: number | null;
  verticalEpsg: number | null;
}
