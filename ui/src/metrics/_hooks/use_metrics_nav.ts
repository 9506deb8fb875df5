// ui/src/metrics/_hooks/use_metrics_nav.ts - which live the metrics screen shows: the one named by
// "#/metrics/<live id>", else the one picked on the screen, else the newest of the list.
import { useEffect, useState } from "preact/hooks";
import { useRouteParam } from "../../shared/use_route_param";

export function useMetricsNav(newest: string | null): [string | null, (liveId: string) => void] {
  const routed = useRouteParam();
  const [chosen, setChosen] = useState<string | null>(routed);
  useEffect(() => setChosen(routed), [routed]);
  return [chosen ?? newest, setChosen];
}
