import { useEffect, useRef } from "preact/hooks";

/**
 * A text field that sends each change to the application, which publishes the text back. A
 * published text that the field sent is an echo (an older one may arrive after newer typing)
 * and leaves the field alone; any other text was set by the application (emptied after a
 * request), and the field follows it.
 */
export function useEchoField(published: string, send: (text: string) => void) {
  const field = useRef<HTMLInputElement>(null);
  const pending = useRef<string[]>([]);
  useEffect(() => {
    const echoed = pending.current.lastIndexOf(published);
    if (echoed >= 0) {
      pending.current.splice(0, echoed + 1);
    } else if (field.current) {
      field.current.value = published;
      pending.current = [];
    }
  }, [published]);
  const onInput = (e: Event) => {
    const text = (e.currentTarget as HTMLInputElement).value;
    pending.current.push(text);
    send(text);
  };
  return { field, onInput };
}
