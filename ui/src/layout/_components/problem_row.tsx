// ui/src/layout/_components/problem_row.tsx - one problem the agent reports, with its detail.
import type { Problem } from "../../app/models";
import { useT } from "../../shared/i18n_context";

export function ProblemRow({ problem }: { problem: Problem }) {
  const t = useT();
  return (
    <li class={`qv-problem qv-problem-${problem.severity}`} data-kind={problem.kind}>
      <strong>{t(`agent:problems.${problem.kind}`)}</strong>
      {problem.detail !== null && <span class="qv-problem-detail">{problem.detail}</span>}
    </li>
  );
}
