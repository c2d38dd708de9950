// Steps on the wallet workspace shared by the suites that drive it in the real window.

/** Types into a React field the way a person does: the value through the native setter, then input. */
export const typeInto = (session, selector, text) =>
  session.exec(
    `const el = document.querySelector(arguments[0]);
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, arguments[1]);
     el.dispatchEvent(new Event("input", { bubbles: true }));
     return true;`,
    [selector, text],
  );

/** Reloads the page in the given language. */
export async function useLanguage(session, code) {
  await session.exec(`localStorage.setItem("vevozodid.lang", arguments[0]); window.__old = true; setTimeout(() => location.reload(), 0); return true;`, [code]);
  await session.waitFor(
    `return !window.__old && document.readyState === "complete" && document.documentElement.lang === arguments[0] &&
            !!document.querySelector("button[data-workspace=wallet]");`,
    { args: [code] },
  );
}

/** Opens a section of the wallet workspace from its rail. */
export async function openSection(session, id) {
  await session.exec(`document.querySelector(arguments[0]).click(); return true;`, [`.rail__item[data-view=${id}]`]);
  await session.waitFor(`return document.querySelector(".rail__item--active")?.dataset.view === arguments[0];`, { args: [id] });
}
