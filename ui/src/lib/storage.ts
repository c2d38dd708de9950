// Local storage that never throws: settings must survive a storage that cannot be read or written
// (a private window, a full quota, a blocked origin). Reads give null, failed writes are dropped.

export function readSetting(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeSetting(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // A failed write keeps the in-memory value for this run.
  }
}
