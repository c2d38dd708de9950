// The contacts section: the address book the send form offers, with adding and removing.
import { PlusIcon, TrashIcon } from "@phosphor-icons/react";
import { useEffect, useState } from "react";
import { useTranslation } from "../i18n";
import { isAddress, shortAddress } from "./address";
import { AddressField, Card, ErrorText, IconButton, SectionPage, enterSubmits } from "./parts";
import { useAsks } from "../lib/asks";
import { appStore, useAppStore } from "../store/appStore";
import { shownError } from "./status";

export function ContactsView() {
  const { t } = useTranslation();
  const contacts = useAppStore((s) => s.wallet.contacts);
  const [name, setName] = useState("");
  const [address, setAddress] = useState("");
  const [error, setError] = useState<string | null>(null);
  const adds = useAsks();

  const store = appStore.getState();
  useEffect(() => {
    store.loadWalletContacts();
    return store.forgetWalletContacts;
  }, []);

  const valid = isAddress(address);
  const add = async () => {
    const current = adds.next();
    setError(null);
    try {
      await store.addWalletContact(name, address.trim());
      if (!current()) return;
      setName("");
      setAddress("");
    } catch (e) {
      if (current()) setError(shownError(e));
    }
  };
  const remove = (id: string) => store.removeWalletContact(id);
  const onEnter = enterSubmits(valid, () => void add());

  return (
    <SectionPage titleKey="wallet.contacts">
      <Card className="wl-stack">
        <h2 className="wl-card__title wl-card__title--tiny">{t("w.addContactTitle")}</h2>
        <input
          className="wl-field"
          placeholder={t("w.labelPh")}
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={onEnter}
        />
        <AddressField value={address} onValue={setAddress} label={t("a11y.address")} onKeyDown={onEnter} />
        <ErrorText text={error} />
        <button type="button" className="wl-btn-primary wl-self-start" disabled={!valid} onClick={() => void add()}>
          <PlusIcon size={14} />
          {t("w.addContact")}
        </button>
      </Card>
      {contacts.length === 0 ? (
        <p className="wl-muted">{t("w.noContacts")}</p>
      ) : (
        <div className="wl-contacts">
          {contacts.map((c) => (
            <div key={c.id} className="wl-contacts__row">
              <span className="wl-contacts__name">{c.name}</span>
              <span className="wl-contacts__address">{shortAddress(c.address)}</span>
              <IconButton danger label="Remove" onClick={() => void remove(c.id)}>
                <TrashIcon size={16} />
              </IconButton>
            </div>
          ))}
        </div>
      )}
    </SectionPage>
  );
}
