// ui/src/live_profiles/vars.ts - the variables a spoken or typed text may hold; the action fills
// them from the event when it runs.
export const kVariables = ["nickname", "gift_name", "gift_count", "diamonds", "comment", "likes"] as const;

// `text` with "{name}" put at `at` (a caret position), and the caret after it.
export function insertVariable(text: string, at: number, name: string): { text: string; caret: number } {
  const place = Math.max(0, Math.min(at, text.length));
  const token = `{${name}}`;
  return { text: text.slice(0, place) + token + text.slice(place), caret: place + token.length };
}
