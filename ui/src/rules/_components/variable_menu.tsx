// ui/src/rules/_components/variable_menu.tsx - inserts a template variable ("{{nickname}}") of the
// rule's trigger at the caret of an action's text.
import { DropdownMenu } from "../../components/ui/dropdown_menu";
import { triggerVariables, type TriggerType } from "../../rules-editor-core";
import { useT } from "../../shared/i18n_context";

export function VariableMenu({ trigger, onPick }: { trigger: TriggerType; onPick(name: string): void }) {
  const t = useT();
  return (
    <DropdownMenu
      label={t("rules:variables.menu")}
      trigger={t("rules:variables.menu")}
      testId="rules-variable-menu"
      items={triggerVariables(trigger).map((name) => ({
        id: name,
        label: `${t(`rules:variables.${name}`)} · {{${name}}}`,
        onSelect: () => onPick(name),
      }))}
    />
  );
}
