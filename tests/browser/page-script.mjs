// What both browser drivers share: how a function of the test becomes a script run in the page,
// and waiting for a condition in the page.

// An expression that calls `fn` with `args` in the page and yields its result as JSON text, so that
// either protocol carries it back as one plain string.
export function describeFunctionCall(fn, args) {
    return `(async () => JSON.stringify(await (${fn})(...${JSON.stringify(args)})) ?? "null")()`;
}

// Resolves with the first truthy result of `fn` in `page`; fails with the last result after
// `timeoutMs`, and `describe` (when given) says what was awaited.
export async function waitInPage(page, fn, args = [], { timeoutMs = 10000, describe } = {}) {
    const deadline = Date.now() + timeoutMs;
    let last;
    for (;;) {
        last = await page.evaluate(fn, ...args);
        if (last) {
            return last;
        }
        if (Date.now() > deadline) {
            throw new Error(`${describe ?? "waiting in the page"}: still ${JSON.stringify(last)} ` +
                            `after ${timeoutMs} ms`);
        }
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
}
