// ui/src/boot/loader.ts - fetches the application bundle with progress, then starts it.
//
// The page carries a JSON record "qv-boot" written after the build: the bundle's path, its real
// size in bytes and its style sheet. The bytes received are reported against that size; once the
// download ends the full size is reported, then the bundle is imported and its `start` called.
// A failure shows nothing: the bar stays where it was.
import "../styles/page.css";
import splashInitializer, { type SplashCallbacks } from "./splash_init";

export interface BootRecord {
  app: string;
  app_bytes: number;
  style: string | null;
}

interface AppModule {
  start(): Promise<void> | void;
}

declare global {
  interface Window {
    qvApp?: AppModule;
  }
}

export function readBootRecord(doc: Document): BootRecord | null {
  const text = doc.getElementById("qv-boot")?.textContent;
  if (!text) {
    return null;
  }
  try {
    const value = JSON.parse(text) as BootRecord;
    return typeof value.app === "string" && typeof value.app_bytes === "number" ? value : null;
  } catch {
    return null;
  }
}

// Reads the whole body, reporting the bytes received so far against `expected` after each chunk.
export async function download(
  response: Response,
  expected: number,
  onProgress: SplashCallbacks["onProgress"],
): Promise<void> {
  if (!response.ok) {
    throw new Error(`HTTP ${response.status}`);
  }
  const reader = response.body?.getReader();
  let received = 0;
  if (reader !== undefined) {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) {
        break;
      }
      received += value.byteLength;
      onProgress(Math.min(received, expected), expected);
    }
  }
  onProgress(expected, expected);
}

export async function boot(
  record: BootRecord,
  callbacks: SplashCallbacks,
  fetchFn: typeof fetch,
  importFn: (url: string) => Promise<AppModule>,
): Promise<boolean> {
  callbacks.onStart();
  let module: AppModule | null = null;
  try {
    await download(await fetchFn(record.app), record.app_bytes, callbacks.onProgress);
    module = await importFn(record.app);
  } catch (error) {
    callbacks.onComplete();
    callbacks.onFailure(error);
    window.dispatchEvent(new CustomEvent("qv:app-loaded", { detail: { ok: false } }));
    return false;
  }
  callbacks.onComplete();
  callbacks.onSuccess();
  window.qvApp = module;
  window.dispatchEvent(new CustomEvent("qv:app-loaded", { detail: { ok: true } }));
  await module.start();
  return true;
}

const record = readBootRecord(document);
if (record !== null) {
  void boot(record, splashInitializer(), fetch.bind(window), (url) => import(/* @vite-ignore */ url));
}
