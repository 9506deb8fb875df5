// ui/src/history/_hooks/use_lives.ts - the user's past lives for the history screen, page by page
// (the metrics lives list).
export { useMetricsLives as useLives } from "../../metrics/_hooks/use_metrics_lives";
