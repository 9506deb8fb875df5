// ui/src/shared/use_route_param.ts - the game id of the current game screen's hash, kept current.
import { useEffect, useState } from "preact/hooks";
import { routeParam } from "./routes";

export function useRouteParam(): string | null {
  const [param, setParam] = useState(() => routeParam(window.location.hash));
  useEffect(() => {
    const onChange = () => setParam(routeParam(window.location.hash));
    window.addEventListener("hashchange", onChange);
    return () => window.removeEventListener("hashchange", onChange);
  }, []);
  return param;
}
